/*
 * Handles effects as text: a feature mask is turned into effect source, and source from the
 * generator, a file or memory is parsed and accepted only if it matches what the generator would
 * write. CreateFromFeatures and CreateFromFile both end in CreateFromMemory, which runs Parse and
 * then Recognise before it replaces the effect's state. Parameters live as floats in one table
 * keyed by name; the setters write there and GetVertexProgram reads the table together with the
 * recognised features. Begin, BeginPass, EndPass and End only track which technique and pass are
 * open.
 */
#include "engine/3d/CShader.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine/core/VeskLog.h"
#include "engine/file/VeskFile.h"
#include "engine/graphics/CTexture.h"
#include "engine/math/CMatrix.h"
#include "platform/gpu/GpuVertexProgram.h"
#include "platform/gpu/IGpuDevice.h"

namespace {

// Limit for the whole text. Add refuses a piece that would bring it to this size, so a text has at
// most 32767 characters.
constexpr size_t kSourceCapacity = 32 * 1024;

// Appends formatted text; once the buffer would overflow the text is marked spoiled.
class CSourceWriter {
 public:
  void Add(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    char line[512];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    // vsnprintf returns the length it wanted to write, so 512 or more means the piece was cut. One
    // lost piece would leave broken source, so the whole text is given up rather than a part of
    // it.
    if (n < 0 || size_t(n) >= sizeof(line) || text_.size() + size_t(n) >= kSourceCapacity) {
      spoiled_ = true;
      return;
    }
    text_ += line;
  }
  // An empty result is the failure signal that CreateFromFeatures and Recognise test for.
  std::string Take() { return spoiled_ ? std::string() : text_; }

 private:
  std::string text_;
  bool spoiled_ = false;
};

// The lowest light flag wins, the same choice NormaliseFeatures makes. A toon mask gives 0
// although its text uses LightParameter, so callers that care test kFxToon as well.
uint32_t LightCount(uint32_t f) {
  if (f & kFxLight1) return 1;
  if (f & kFxLight2) return 2;
  if (f & kFxLight3) return 3;
  if (f & kFxLight4) return 4;
  return 0;
}

// Writes the skinning lines. All bones but the last use their stored weight, and the last takes
// what is left of 1.0, so the weights sum to 1. With 3 influences x and y are weighted and z gets
// LastWeight. Recognise counts the word LastWeight to find the number of influences again, so
// adding or dropping a use here breaks that count.
void WriteBoneBlock(CSourceWriter& w, uint32_t influences) {
  static const char* const kAxis[] = {"x", "y", "z"};
  if (influences <= 1) {
    w.Add("\tvPosLocal = mul( Input.Position, mBoneMatrixArray[IndexVector.x] );\n");
    w.Add("\tvNormWorld = mul( Input.Normal, (float3x3)mBoneMatrixArray[IndexVector.x] );\n");
    return;
  }
  w.Add("\tvPosLocal = float4( 0.0, 0.0, 0.0, 0.0 );\n");
  w.Add("\tvNormWorld = float3( 0.0, 0.0, 0.0 );\n");
  for (uint32_t i = 0; i + 1 < influences; ++i) {
    const char* a = kAxis[i];
    w.Add("\tLastWeight -= Input.BlendWeights.%s;\n", a);
    w.Add("\tvPosLocal += mul( Input.Position, mBoneMatrixArray[IndexVector.%s] ) * Input.BlendWeights.%s;\n", a, a);
    w.Add("\tvNormWorld += mul( Input.Normal, (float3x3)mBoneMatrixArray[IndexVector.%s] ) * Input.BlendWeights.%s;\n",
          a, a);
  }
  // kAxis holds three letters only, so the fourth bone is named apart. GenerateSource has already
  // refused more than 4 influences.
  const char* last = influences == 4 ? "w" : kAxis[influences - 1];
  w.Add("\tvPosLocal += mul( Input.Position, mBoneMatrixArray[IndexVector.%s] ) * LastWeight;\n", last);
  w.Add("\tvNormWorld += mul( Input.Normal, (float3x3)mBoneMatrixArray[IndexVector.%s] ) * LastWeight;\n", last);
}

// Floats per element of a declared type; 0 for an object (texture, sampler, string).
bool TypeWidth(const std::string& type, uint32_t* width) {
  // Parse rejects a text that declares a file-level parameter of a type not listed here. Width 0
  // marks the objects: they get no float storage and Writable refuses them.
  static const struct {
    const char* name;
    uint32_t width;
  } kTypes[] = {{"bool", 1},     {"int", 1},      {"float", 1},    {"half", 1},     {"float2", 2},
                {"float3", 3},   {"float4", 4},   {"int4", 4},     {"float3x3", 9}, {"float4x3", 12},
                {"float4x4", 16}, {"matrix", 16}, {"texture", 0},  {"sampler", 0},  {"sampler2D", 0},
                {"string", 0},   {"bool4", 4}};
  for (const auto& t : kTypes) {
    if (type == t.name) {
      *width = t.width;
      return true;
    }
  }
  return false;
}

// The text without comments; comments become spaces so that nothing joins.
std::string StripComments(const std::string& in) {
  std::string out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size();) {
    if (in.compare(i, 2, "//") == 0) {
      while (i < in.size() && in[i] != '\n') ++i;
    } else if (in.compare(i, 2, "/*") == 0) {
      const size_t end = in.find("*/", i + 2);
      i = end == std::string::npos ? in.size() : end + 2;
      out += ' ';
    } else {
      out += in[i++];
    }
  }
  return out;
}

// Splits into runs of letters, digits and underscores, with each other visible character a word of
// its own: "0.5f" gives "0", "." and "5f". White space is dropped, so layout plays no part when
// Recognise compares texts.
std::vector<std::string> Words(const std::string& s) {
  std::vector<std::string> words;
  std::string w;
  for (char c : s) {
    // The cast matters: isalnum and isspace are undefined for negative values, which a plain char
    // can hold for bytes above 127.
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
      w += c;
    } else {
      if (!w.empty()) words.push_back(w);
      w.clear();
      if (!std::isspace(static_cast<unsigned char>(c))) words.push_back(std::string(1, c));
    }
  }
  if (!w.empty()) words.push_back(w);
  return words;
}

}  // namespace

// Reduces a mask to exactly one vertex kind, one texture mode and one light setting, which the
// generator relies on. On conflict static beats morph and morph beats skinned; plain beats toon,
// then reflection, then projection; the lowest light flag wins. For example morph, toon and two
// lights become morph, toon and no light. Bits outside these groups pass through unchanged.
uint32_t CShader::NormaliseFeatures(uint32_t f, uint32_t influences, uint32_t boneCount) {
  if ((f & (kFxStatic | kFxMorph | kFxSkinned)) == 0) f |= kFxStatic;
  if (f & kFxStatic) {
    f &= ~(kFxMorph | kFxSkinned);
  } else if (f & kFxMorph) {
    f &= ~(kFxStatic | kFxSkinned);
  } else if (influences != 0 && boneCount != 0) {
    f &= ~(kFxStatic | kFxMorph);
  } else {
    // Skinning without influences or without bones cannot be written as a text, so it falls back
    // to static.
    f = (f & ~(kFxMorph | kFxSkinned)) | kFxStatic;
  }
  const uint32_t lights = kFxNoLight | kFxLight1 | kFxLight2 | kFxLight3 | kFxLight4;
  if ((f & (kFxPlainUV | kFxToon | kFxReflection | kFxProjection)) == 0) f |= kFxPlainUV;
  if (f & kFxPlainUV) {
    f &= ~(kFxToon | kFxReflection | kFxProjection);
  } else if (f & kFxToon) {
    // Toon drops the lights because both declare LightParameter; with both left on, the generated
    // text would declare it twice.
    f = (f & ~(kFxReflection | kFxProjection | lights)) | kFxNoLight;
  } else if (f & kFxReflection) {
    f &= ~(kFxPlainUV | kFxToon | kFxProjection);
  } else {
    f &= ~(kFxPlainUV | kFxToon | kFxReflection);
  }
  if ((f & lights) == 0) f |= kFxNoLight;
  // Walks the light flags by shifting, so kFxNoLight to kFxLight4 must stay neighbouring bits in
  // this order. kFxNoLight comes first and therefore beats any light count set beside it.
  for (uint32_t bit = kFxNoLight; bit <= kFxLight4; bit <<= 1) {
    if (f & bit) {
      f = (f & ~lights) | bit;
      break;
    }
  }
  return f;
}

// Expects a normalised mask. The two bases differ in bits 0x0080 and 0x0100 only: morph has the
// second, the other kinds the first.
uint32_t CShader::ParameterMask(uint32_t f) {
  uint32_t mask = (f & kFxMorph) ? 0x0961u : 0x08E1u;
  if (f & kFxSkinned) mask |= kParamBones;
  // Toon counts as using lights because its text declares LightParameter, even though LightCount
  // is 0 for it.
  if (LightCount(f) != 0 || (f & kFxToon)) mask |= kParamLights;
  if (f & (kFxReflection | kFxProjection)) mask |= kParamWorldView;
  return mask;
}

// Builds the effect text for a normalised mask; empty when skinning has an influence count outside
// 1 to 4 or when the writer was spoiled. Recognise compares texts with this output word by word,
// so changing any word outside a comment makes texts written before the change unreadable. The
// trailing comments in the text are free to change, since Parse strips them.
std::string CShader::GenerateSource(uint32_t f, uint32_t influences, uint32_t boneCount) {
  if ((f & kFxSkinned) && (influences < 1 || influences > 4)) return std::string();
  const uint32_t lights = LightCount(f);
  CSourceWriter w;
  w.Add("//----------------------------------------------------------------------------\n");
  w.Add("// VARIABLE\n");
  w.Add("//----------------------------------------------------------------------------\n");
  w.Add("float4x4 mTransform;\t\t\t// 変換行列\n");
  w.Add("float VertexExtrusion;\t\t\t// 頂点押し出し量\n");
  w.Add("float FogParameter[2];\t\t\t// フォグ係数\n");
  w.Add("float4 FogTransform;\t\t\t// フォグ変換\n");
  w.Add("float SlideTextureU;\t\t\t// テクスチャスライドU\n");
  w.Add("float SlideTextureV;\t\t\t// テクスチャスライドV\n");
  w.Add("float4 MaterialDiffuse;\t\t\t// マテリアル拡散色\n");
  w.Add("float4 MaterialAmbient;\t\t\t// マテリアル環境色\n");
  if (f & kFxMorph) w.Add("float MorphWeight;\t\t\t// モーフィング率\n");
  // The bone count becomes the array length, and Recognise reads it back from there. Parse accepts
  // lengths up to 4096, so a larger count yields a text that fails to load.
  if (f & kFxSkinned) w.Add("float4x4 mBoneMatrixArray[%u];\t\t// ボーン行列\n", boneCount);
  if (f & kFxToon) w.Add("float4 LightParameter[4];\t\t// ライト方向\n");
  if (lights != 0) {
    w.Add("float4 LightAmbient;\t\t\t// 環境光\n");
    w.Add("float4 LightSpecular;\t\t\t// 鏡面光\n");
    w.Add("bool LightIsUse[4];\t\t\t// ライト使用\n");
    w.Add("bool LightIsDirectional[4];\t\t// 平行光源\n");
    w.Add("float LightAttenuation[4];\t\t// 減衰\n");
    w.Add("float4 LightParameter[4];\t\t// ライト位置・方向\n");
    w.Add("float4 LightColor[4];\t\t\t// ライト色\n");
  }
  if (f & (kFxReflection | kFxProjection)) w.Add("float4x4 mWorldView;\t\t\t// ワールドビュー行列\n");
  w.Add("\n");

  w.Add("struct VS_INPUT\n{\n");
  w.Add("\tfloat4 Position : POSITION;\n\tfloat3 Normal : NORMAL;\n");
  if (f & kFxMorph) w.Add("\tfloat4 TPosition : POSITION1;\n\tfloat3 TNormal : NORMAL1;\n");
  if (f & kFxSkinned) w.Add("\tfloat4 BlendWeights : BLENDWEIGHT;\n\tfloat4 BlendIndices : BLENDINDICES;\n");
  w.Add("\tfloat4 Color : COLOR0;\n\tfloat2 TexUV : TEXCOORD0;\n};\n\n");
  w.Add("struct VS_OUTPUT\n{\n\tfloat4 Position : POSITION;\n\tfloat4 Color : COLOR0;\n");
  w.Add("\tfloat2 TexUV0 : TEXCOORD0;\n\tfloat3 TexUV1 : TEXCOORD1;\n\tfloat Fog : FOG;\n};\n\n");

  // The function's name appears once here and once for each light called below; Recognise derives
  // the light count from that total.
  if (!(f & kFxNoLight)) {
    w.Add("float4 ComputeLight( int no, float3 norm, float4 pos )\n{\n");
    w.Add("\tfloat4 Color = float4(0,0,0,0);\n\tfloat Pow;\n");
    w.Add("\tif ( LightIsUse[no] )\n\t{\n");
    w.Add("\t\tif ( LightIsDirectional[no] )\n\t\t{\n");
    w.Add("\t\t\tPow = -dot( LightParameter[no], norm );\n\t\t}\n\t\telse\n\t\t{\n");
    w.Add("\t\t\tfloat4 vLgt = pos - LightParameter[no];\n\t\t\tvLgt = normalize( vLgt );\n");
    w.Add("\t\t\tPow = -dot( vLgt, norm );\n\t\t}\n");
    // A surface turned away from the light gives a negative Pow. The max holds the colour at zero,
    // so such a light does not darken what the others add.
    w.Add("\t\tColor = max( float4(0,0,0,1), LightColor[no] * Pow );\n\t}\n");
    w.Add("\treturn Color;\n}\n\n");
  }

  w.Add("VS_OUTPUT VertexShader_00( const VS_INPUT Input )\n{\n");
  w.Add("\tVS_OUTPUT Output;\n\tfloat4 vPosLocal;\n\tfloat4 vPosProj;\n\tfloat3 vNormWorld;\n");
  w.Add("\tfloat4 vLightColor = float4(0,0,0,0);\n");
  if (f & kFxSkinned) {
    w.Add("\tfloat LastWeight = 1.0;\n");
    w.Add("\tint4 IndexVector = D3DCOLORtoUBYTE4( Input.BlendIndices );\n");
    WriteBoneBlock(w, influences);
    // Extrusion follows the blended normal, so it has to come after the bone lines have filled
    // vNormWorld.
    w.Add("\tvPosLocal += (float4( vNormWorld.xyz, 0.0) * VertexExtrusion);\n");
    w.Add("\tvPosProj = mul( float4( vPosLocal.xyz, 1.0), mTransform );\n");
    w.Add("\tOutput.Position = vPosProj;\n");
  } else {
    if (f & kFxMorph) {
      // Linear blend between the two shapes: weight 0 gives Position and 1 gives TPosition. With
      // 10 and 20 at weight 0.25 the result is 10 - (10 - 20) * 0.25 = 12.5.
      w.Add("\tvPosLocal = Input.Position - ((Input.Position - Input.TPosition) * MorphWeight);\n");
      w.Add("\tvNormWorld = Input.Normal - ((Input.Normal - Input.TNormal) * MorphWeight);\n");
      w.Add("\tvPosLocal = vPosLocal + (float4(vNormWorld.x,vNormWorld.y,vNormWorld.z,0) * VertexExtrusion);\n");
    } else {
      w.Add("\tvNormWorld = Input.Normal;\n");
      w.Add("\tvPosLocal = Input.Position + (float4(vNormWorld.x,vNormWorld.y,vNormWorld.z,0) * VertexExtrusion);\n");
    }
    w.Add("\tvPosProj = mul( vPosLocal, mTransform );\n");
    w.Add("\tOutput.Position = vPosProj;\n");
  }
  w.Add("\tfloat FogZ = mul( vPosLocal, FogTransform );\n");
  // Fog is linear in FogZ, a scale and an offset, clamped to 0 to 1.
  w.Add("\tOutput.Fog = max( 0, min( 1, FogZ * FogParameter[0] + FogParameter[1] ) );\n");
  if (f & kFxNoLight) {
    w.Add("\tvLightColor = MaterialDiffuse;\n");
  } else {
    for (uint32_t i = 0; i < lights; ++i) w.Add("\tvLightColor += ComputeLight( %u, vNormWorld, vPosLocal );\n", i);
    // Ambient light is a floor and not an addition: a sum of 0.1 under an ambient of 0.3 gives
    // 0.3, while a sum of 0.5 stays 0.5. The material colour is multiplied in afterwards and the
    // result capped at 1.
    w.Add("\tvLightColor = max(vLightColor, LightAmbient);\n");
    w.Add("\tvLightColor = min(vLightColor * MaterialDiffuse, float4(1,1,1,1));\n");
  }
  // Alpha comes from the material alone; whatever the light sum left in the fourth component is
  // overwritten.
  w.Add("\tOutput.Color = vLightColor;\n\tOutput.Color.a = MaterialDiffuse.a;\n");
  const char* slid = "Input.TexUV.xy + float2(SlideTextureU,SlideTextureV)";
  if (f & kFxProjection) {
    w.Add("\tfloat3 vNormView = mul( Input.Normal, mWorldView );\n");
    w.Add("\tfloat w = 1.0 / vPosProj.w;\n");
    // Maps the projected position to texture space, with y flipped: x/w = 0.5 gives u = 0.75 and
    // y/w = 0.5 gives v = 0.25. In this mode the slide values scale the view normal's offset
    // instead of shifting the input coordinates.
    w.Add("\tfloat u = (((vPosProj.x * w) *  0.5f) + 0.5);\n");
    w.Add("\tfloat v = (((vPosProj.y * w) * -0.5f) + 0.5);\n");
    w.Add("\tOutput.TexUV0.x = u + vNormView.x * SlideTextureU;\n");
    w.Add("\tOutput.TexUV0.y = v + vNormView.y * SlideTextureV;\n");
    w.Add("\tOutput.TexUV1 = float3(0,0,0);\n");
  } else {
    w.Add("\tOutput.TexUV0 = %s;\n", slid);
    if (f & kFxToon) {
      w.Add("\tfloat fPowToon = dot( LightParameter[0], vNormWorld );\n");
      // Brings the dot product from -1 to 1 into 0 to 1, so it can serve as a texture coordinate.
      w.Add("\tOutput.TexUV1 = (fPowToon * 0.5) + 0.5;\n");
    } else if (f & kFxReflection) {
      w.Add("\tfloat4 vEyeReflect = mul( vPosLocal, mWorldView );\n");
      w.Add("\tfloat3 vNormReflect = mul( vNormWorld, mWorldView );\n");
      w.Add("\tOutput.TexUV1.xy = (reflect( normalize( -vEyeReflect ), vNormReflect ) * 0.5) + 0.5;\n");
    } else {
      w.Add("\tOutput.TexUV1.xy = %s;\n", slid);
    }
  }
  w.Add("\treturn Output;\n}\n\n");
  // One technique with one pass. Parse refuses a text without a technique, and Begin reports the
  // pass count found here.
  w.Add("technique Technique00\n{\n\tpass Pass00\n\t{\n");
  w.Add("\t\tVertexShader = compile vs_2_0 VertexShader_00();\n\t}\n}\n");
  return w.Take();
}

// Generates the text and then loads it through the same checks as a foreign one. The parameter
// mask is written before anything can fail, so the caller gets it even when the result is false.
bool CShader::CreateFromFeatures(uint32_t features, uint32_t influences, uint32_t boneCount,
                                 uint32_t* parameterMask) {
  const uint32_t normalised = NormaliseFeatures(features, influences, boneCount);
  if (parameterMask) *parameterMask = ParameterMask(normalised);
  const std::string text = GenerateSource(normalised, influences, boneCount);
  if (text.empty()) {
    VeskLog::WriteError("エフェクトの読み込みに失敗しました。");
    VeskLog::WriteLineEnd();
    VeskLog::WriteError("  -> Shader Compile Error [ no text for mask 0x%04X with %u influences and %u bones ]",
                        normalised, influences, boneCount);
    VeskLog::WriteLineEnd();
    return false;
  }
  // The length includes the terminator; CreateFromMemory stops at it.
  if (!CreateFromMemory(text.c_str(), uint32_t(text.size() + 1))) return false;
  features_ = normalised;  // with the bit no text shows
  return true;
}

bool CShader::CreateFromFile(const char* path) {
  std::vector<uint8_t> data;
  if (!path || !VeskFile::FileLoad(path, &data)) {
    VeskLog::WriteError("エフェクトファイルの読み込みに失敗しました [ %s ]", path);
    VeskLog::WriteLineEnd();
    return false;
  }
  return CreateFromMemory(reinterpret_cast<const char*>(data.data()), uint32_t(data.size()));
}

// Loads a text that ends at length or at the first zero byte, whichever comes first. Members
// change only once Parse and Recognise have both succeeded, so a refused text leaves the former
// effect in place. A successful load replaces the parameter table, which ends the life of the
// handles and of the bone pointer taken from the old one.
bool CShader::CreateFromMemory(const char* text, uint32_t length) {
  std::string error;
  std::string source = text ? std::string(text, strnlen(text, length)) : std::string();
  stParsed parsed;
  uint32_t features = 0, influences = 0;
  if (source.empty()) {
    error = "empty effect text";
  } else if (Parse(source, &parsed, &error) && Recognise(parsed, &features, &influences, &error)) {
    source_ = std::move(source);
    parameters_ = std::move(parsed.parameters);
    techniques_ = std::move(parsed.techniques);
    passCounts_ = std::move(parsed.passCounts);
    features_ = features;
    influences_ = influences;
    return true;
  }
  VeskLog::WriteError("エフェクトの読み込みに失敗しました。");
  VeskLog::WriteLineEnd();
  VeskLog::WriteError("  -> Shader Compile Error [ %s ]", error.c_str());
  VeskLog::WriteLineEnd();
  return false;
}

// Sorts the words of a text into two parts. Plain file-level declarations go to parameters; all
// else, such as structs, functions and techniques, goes to core in its order. This lets
// declarations stand in another order than the generator's while the code itself must match word
// for word.
bool CShader::Parse(const std::string& text, stParsed* out, std::string* error) {
  stParsed& p = *out;
  p.words = Words(StripComments(text));
  const std::vector<std::string>& words = p.words;
  int depth = 0;
  bool inTechnique = false;
  std::vector<std::string> statement;  // words of the current file-level statement
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    // The words gathered before a brace are the header of a struct, function or technique and
    // belong to core. A declaration with a braced initialiser lands there too, and Recognise then
    // refuses the text.
    if (word == "{") {
      if (depth == 0 && !statement.empty() && statement[0] == "technique") {
        if (statement.size() < 2) {
          *error = "a technique without a name";
          return false;
        }
        p.techniques.push_back(statement[1]);
        p.passCounts.push_back(0);
        inTechnique = true;
      }
      if (depth == 1 && inTechnique && i > 0) {
        // "pass Name {" inside a technique
        for (size_t k = i; k-- > 0 && words[k] != "{" && words[k] != "}" && words[k] != ";";) {
          if (words[k] == "pass") {
            ++p.passCounts.back();
            break;
          }
        }
      }
      p.core.insert(p.core.end(), statement.begin(), statement.end());
      p.core.push_back(word);
      statement.clear();
      ++depth;
      continue;
    }
    if (word == "}") {
      if (--depth < 0) {
        *error = "an unmatched }";
        return false;
      }
      if (depth == 0) inTechnique = false;
      p.core.insert(p.core.end(), statement.begin(), statement.end());
      p.core.push_back(word);
      statement.clear();
      continue;
    }
    if (depth != 0) {
      p.core.push_back(word);
      continue;
    }
    if (word != ";") {
      statement.push_back(word);
      continue;
    }
    // A file-level declaration: [uniform|static|const ...] type name [ '[' n ']' ] [: semantic] [= ...] ;
    size_t k = 0;
    // Qualifiers are skipped and not recorded, so "uniform float4x4 mTransform" equals the plain
    // declaration.
    while (k < statement.size() && (statement[k] == "uniform" || statement[k] == "static" ||
                                    statement[k] == "const" || statement[k] == "shared")) {
      ++k;
    }
    if (k + 1 < statement.size() && statement[k] != "struct") {
      stFxParameter param;
      param.type = statement[k];
      if (!TypeWidth(param.type, &param.width)) {
        *error = "unknown type " + param.type;
        return false;
      }
      const std::string& name = statement[k + 1];
      size_t next = k + 2;
      if (next + 2 < statement.size() && statement[next] == "[") {
        // strtol gives 0 for a word that is no number, so a length written as a name is refused
        // along with zero.
        const long n = std::strtol(statement[next + 1].c_str(), nullptr, 10);
        if (n <= 0 || n > 4096 || statement[next + 2] != "]") {
          *error = "a bad array length for " + name;
          return false;
        }
        param.count = uint32_t(n);
        next += 3;
      }
      // Only the one word after the colon is kept as semantic. An initialiser is ignored: each
      // value starts at zero whatever the text assigns.
      if (next + 1 < statement.size() && statement[next] == ":") param.semantic = statement[next + 1];
      // Array elements lie one behind the other: float4x4 with length 20 takes 20 * 16 = 320
      // floats, and an object type takes none.
      param.values.assign(size_t(param.count) * param.width, 0.0f);
      p.parameters[name] = std::move(param);
    } else {
      // Whatever is no declaration stays in core, including the lone semicolon that closes a
      // struct.
      p.core.insert(p.core.end(), statement.begin(), statement.end());
      p.core.push_back(word);
    }
    statement.clear();
  }
  if (depth != 0) {
    *error = "an unmatched {";
    return false;
  }
  if (p.techniques.empty()) {
    *error = "no technique";
    return false;
  }
  return true;
}

// Finds the mask behind a parsed text: telltale words suggest features, influences and bones, the
// generator writes the text for them, and the two are compared. A wrong suggestion does no harm to
// the result, because the comparison then fails and the text is refused.
bool CShader::Recognise(const stParsed& parsed, uint32_t* features, uint32_t* influences, std::string* error) {
  // The generator's choices show in words that only their texts hold.
  auto count = [&parsed](const char* word) {
    return size_t(std::count(parsed.words.begin(), parsed.words.end(), word));
  };
  uint32_t f = kFxStatic, n = 0, bones = 0;
  if (count("TPosition") != 0) {
    f = kFxMorph;
  } else if (count("BlendWeights") != 0) {
    f = kFxSkinned;
    // "LastWeight" is declared once, lowered once per weighted bone and read twice for the last bone.
    const size_t last = count("LastWeight");
    // Three influences give 1 + 2 + 2 = 5 uses, and 5 - 2 = 3. A single bone only has the
    // declaration, hence the case for 1.
    n = last <= 1 ? 1u : uint32_t(last - 2);
    auto it = parsed.parameters.find("mBoneMatrixArray");
    bones = it == parsed.parameters.end() ? 0 : it->second.count;
  }
  static const uint32_t kLights[] = {kFxNoLight, kFxLight1, kFxLight2, kFxLight3, kFxLight4};
  const size_t calls = count("ComputeLight");
  // One use is the definition and the others are calls, so 4 uses mean three lights: kLights[3] is
  // kFxLight3. Other totals count as no light.
  f |= calls >= 2 && calls <= 5 ? kLights[calls - 1] : kFxNoLight;
  f |= count("fPowToon") ? kFxToon : count("vEyeReflect") ? kFxReflection : count("vNormView") ? kFxProjection : kFxPlainUV;
  // The same normalisation as in CreateFromFeatures, so a generated text leads back to the mask it
  // was written from.
  const uint32_t normalised = NormaliseFeatures(f, n, bones);
  const std::string generated = GenerateSource(normalised, n, bones);
  stParsed want;
  std::string ignored;
  if (generated.empty() || !Parse(generated, &want, &ignored)) {
    *error = "not a text of this engine's effect generator";
    return false;
  }
  const std::vector<std::string>&a = parsed.core, &b = want.core;
  // Runs to the longer of the two lists, so words missing or left over at the end are refused as
  // well. The first difference goes into the message.
  for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    if (i < a.size() && i < b.size() && a[i] == b[i]) continue;
    *error = "not a text of this engine's effect generator: '" + (i < a.size() ? a[i] : std::string("(end)")) +
             "' where '" + (i < b.size() ? b[i] : std::string("(end)")) + "' belongs";
    return false;
  }
  // Only the declarations the generator needs are checked, by type and array length. Additional
  // parameters and differing semantics are accepted.
  for (const auto& [name, p] : want.parameters) {
    auto it = parsed.parameters.find(name);
    if (it == parsed.parameters.end() || it->second.type != p.type || it->second.count != p.count) {
      *error = "the declaration of " + name + " is not the generator's";
      return false;
    }
  }
  *features = normalised;
  *influences = n;
  return true;
}

// Opens the first technique; others in the text are never selected. A non-empty active_ is what
// marks the effect as open for BeginPass, CommitChanges and End.
bool CShader::Begin(uint32_t* passes, uint32_t) {
  if (techniques_.empty()) return false;
  active_ = techniques_[0];
  activePass_ = -1;
  if (passes) *passes = passCounts_[0];
  return true;
}

bool CShader::End() {
  if (active_.empty()) return false;
  active_.clear();
  activePass_ = -1;
  return true;
}

// Needs an open Begin and a pass index below the first technique's count.
bool CShader::BeginPass(uint32_t pass) {
  if (active_.empty() || pass >= passCounts_[0]) return false;
  activePass_ = int(pass);
  return true;
}

bool CShader::EndPass() {
  if (activePass_ < 0) return false;
  activePass_ = -1;
  return true;
}

// There is nothing to flush, since setters write straight into the table GetVertexProgram reads.
// The result only tells whether the effect is between Begin and End.
bool CShader::CommitChanges() { return !active_.empty(); }

// The handle points at the name stored as the table's key, so it lasts until another text is
// loaded. The setters look it up by its characters.
FxHandle CShader::GetParameterByName(const char* name) {
  if (!name) return nullptr;
  auto it = parameters_.find(name);
  return it == parameters_.end() ? nullptr : it->first.c_str();
}

// Compares without regard to case. If several parameters share a semantic, the first in the
// table's order is returned.
FxHandle CShader::GetParameterBySemantic(const char* semantic) {
  if (!semantic || !*semantic) return nullptr;
  for (const auto& [name, p] : parameters_) {
    if (!p.semantic.empty() && strcasecmp(p.semantic.c_str(), semantic) == 0) return name.c_str();
  }
  return nullptr;
}

// Translates the features and the current parameter values into the fixed description the device
// takes. Numbers are copied, but the bone matrices are passed as a pointer into the table: they
// must be used before another text is loaded, and later bone setters show through it.
bool CShader::GetVertexProgram(stGpuVertexProgram* program) const {
  if (techniques_.empty() || !program) return false;
  stGpuVertexProgram& p = *program;
  const uint32_t f = features_;
  p.blend = (f & kFxSkinned) ? Gpu::VbSkinned : (f & kFxMorph) ? Gpu::VbMorph : Gpu::VbStatic;
  // Effects without skinning carry 0 influences; the program is given 1 instead.
  p.influences = influences_ == 0 ? 1 : influences_;
  p.lights = LightCount(f);
  p.texGen = (f & kFxToon) ? Gpu::TgToon : (f & kFxReflection) ? Gpu::TgReflection
           : (f & kFxProjection) ? Gpu::TgProjection : Gpu::TgSlide;
  // What the text does not declare stays as the program's defaults (the shader would read zeros there).
  auto copy = [this](const char* name, float* out, size_t n) {
    const stFxParameter* param = FindParameter(name);
    if (!param) return;
    std::copy(param->values.begin(), param->values.begin() + std::min(n, param->values.size()), out);
  };
  // Booleans are stored as floats like all numbers, so anything but 0 becomes 1 here.
  auto flags = [this](const char* name, int32_t* out) {
    const stFxParameter* param = FindParameter(name);
    for (size_t i = 0; param && i < 4 && i < param->values.size(); ++i) out[i] = param->values[i] != 0.0f;
  };
  copy("mTransform", p.transform, 16);
  copy("mWorldView", p.worldView, 16);
  copy("FogTransform", p.fogTransform, 4);
  copy("FogParameter", p.fogParameter, 2);
  copy("VertexExtrusion", &p.extrusion, 1);
  copy("MorphWeight", &p.morphWeight, 1);
  copy("SlideTextureU", &p.slideU, 1);
  copy("SlideTextureV", &p.slideV, 1);
  copy("MaterialDiffuse", p.materialDiffuse, 4);
  copy("LightAmbient", p.lightAmbient, 4);
  // Four lights of four floats are copied as one run of 16. Toon needs this too, although its
  // light count is 0.
  copy("LightParameter", &p.lightParameter[0][0], 16);
  copy("LightColor", &p.lightColor[0][0], 16);
  flags("LightIsUse", p.lightUse);
  flags("LightIsDirectional", p.lightDirectional);
  const stFxParameter* bones = FindParameter("mBoneMatrixArray");
  p.bones = bones ? bones->values.data() : nullptr;
  p.boneCount = bones ? bones->count : 0;
  return true;
}

const stFxParameter* CShader::FindParameter(const char* name) const {
  if (!name) return nullptr;
  auto it = parameters_.find(name);
  return it == parameters_.end() ? nullptr : &it->second;
}

// Finds a parameter that can take this many floats. Unknown handles, object types and values too
// long for the storage give null; shorter ones are allowed.
stFxParameter* CShader::Writable(FxHandle p, uint32_t floats) {
  if (!p) return nullptr;
  auto it = parameters_.find(p);
  if (it == parameters_.end() || it->second.width == 0) return nullptr;
  return floats <= it->second.values.size() ? &it->second : nullptr;
}

// The common end of the numeric setters. It writes from the first float on and leaves the rest
// alone: 3 floats into a float4 keep the old fourth. A refused call changes nothing.
bool CShader::Store(FxHandle p, const float* values, uint32_t floats) {
  stFxParameter* param = Writable(p, floats);
  if (!param || (floats != 0 && !values)) return false;
  std::copy(values, values + floats, param->values.begin());
  param->set = true;
  return true;
}

bool CShader::SetBool(FxHandle p, bool value) {
  const float f = value ? 1.0f : 0.0f;
  return Store(p, &f, 1);
}

bool CShader::SetBoolArray(FxHandle p, const int32_t* values, uint32_t count) { return SetIntArray(p, values, count); }

bool CShader::SetFloat(FxHandle p, float value) { return Store(p, &value, 1); }

bool CShader::SetFloatArray(FxHandle p, const float* values, uint32_t count) { return Store(p, values, count); }

// Integers are held as floats, so they are exact only up to 16777216 in magnitude.
bool CShader::SetInt(FxHandle p, int32_t value) {
  const float f = float(value);
  return Store(p, &f, 1);
}

bool CShader::SetIntArray(FxHandle p, const int32_t* values, uint32_t count) {
  // Tested before the vector is built, because the range values to values + count must not start
  // from null. A null with count 0 goes on and stores nothing.
  if (!values && count != 0) return false;
  std::vector<float> f(values, values + count);
  return Store(p, f.data(), count);
}

// Takes the 16 floats row by row as they lie in memory. A parameter with less storage, such as a
// single float4x3 with 12, refuses them.
bool CShader::SetMatrix(FxHandle p, const CMatrix& m) { return Store(p, &m.m[0][0], 16); }

bool CShader::SetMatrixArray(FxHandle p, const CMatrix* m, uint32_t count) {
  if (!m && count != 0) return false;
  std::vector<float> f;
  for (uint32_t i = 0; i < count; ++i) f.insert(f.end(), &m[i].m[0][0], &m[i].m[0][0] + 16);
  return Store(p, f.data(), uint32_t(f.size()));
}

bool CShader::SetMatrixTranspose(FxHandle p, const CMatrix& m) { return SetMatrixTransposeArray(p, &m, 1); }

bool CShader::SetMatrixTransposeArray(FxHandle p, const CMatrix* m, uint32_t count) {
  if (!m && count != 0) return false;
  std::vector<float> f;
  for (uint32_t i = 0; i < count; ++i) {
    // The column loop is outside, so the first four floats stored are m[0][0], m[1][0], m[2][0]
    // and m[3][0].
    for (int c = 0; c < 4; ++c) {
      for (int r = 0; r < 4; ++r) f.push_back(m[i].m[r][c]);
    }
  }
  return Store(p, f.data(), uint32_t(f.size()));
}

bool CShader::SetString(FxHandle p, const char* value) {
  if (!p || !value) return false;
  auto it = parameters_.find(p);
  if (it == parameters_.end() || it->second.type != "string") return false;
  it->second.set = true;
  return true;
}

// Accepts object parameters only. The table shares ownership of the GPU texture, so it stays alive
// until it is replaced or cleared; passing null clears it and marks the parameter as not set.
bool CShader::SetTexture(FxHandle p, CTexture* texture) {
  if (!p) return false;
  auto it = parameters_.find(p);
  if (it == parameters_.end() || it->second.width != 0) return false;
  it->second.texture.reset();
  if (texture) {
    std::shared_ptr<IGpuTexture> t;
    texture->GetTexture(&t);
    it->second.texture = std::move(t);
  }
  it->second.set = texture != nullptr;
  return true;
}

bool CShader::SetVector(FxHandle p, const stFxVector& v) {
  // Asking for one float is just the check that the handle names a numeric parameter, so that its
  // width can be read next.
  stFxParameter* param = Writable(p, 1);
  if (!param) return false;
  // A vector fills as many floats as the parameter's element holds.
  const uint32_t n = std::min<uint32_t>(4, param->width);
  return Store(p, &v.x, n);
}

// Unlike SetVector this does not trim to the element's width: each vector always takes four
// floats. Two vectors fill a float2 array of length 4 completely.
bool CShader::SetVectorArray(FxHandle p, const stFxVector* v, uint32_t count) {
  if (!v && count != 0) return false;
  std::vector<float> f;
  for (uint32_t i = 0; i < count; ++i) f.insert(f.end(), {v[i].x, v[i].y, v[i].z, v[i].w});
  return Store(p, f.data(), uint32_t(f.size()));
}
