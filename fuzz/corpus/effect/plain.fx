// a hand-written effect
float4x4 mTransform : WORLDVIEWPROJECTION;
float Alpha = 1.0;
float4 Colors[2];
texture TextureStage0;
/* float Hidden; */
technique Glow { pass P0 { } pass P1 { } }
