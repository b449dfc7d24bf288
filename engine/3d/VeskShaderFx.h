#pragma once
// The effect facade: creates effects from feature masks, lists them under one lock for device loss and
// reset, and drives them. Every operation that takes an effect does nothing (0 or false) for none.
#include <cstdint>

#include "engine/3d/CShader.h"

namespace VeskShaderFx {

// A new listed effect with one reference, or none when its text does not read.
CShader* Create(uint32_t features, uint32_t influences, uint32_t boneCount, uint32_t* parameterMask);
// Drops one reference; the last one unlists and frees the effect.
void Release(CShader* effect);
// Frees every effect still listed.
void Finalize();
void OnLostDevice();
void OnResetDevice();
uint32_t GetCount();

bool Begin(CShader* effect, uint32_t* passes);
void End(CShader* effect);
void BeginPass(CShader* effect, uint32_t pass);
void EndPass(CShader* effect);
void CommitChanges(CShader* effect);

bool SetBoolArray(CShader* effect, const char* name, const int32_t* values, uint32_t count);
bool SetFloat(CShader* effect, const char* name, float value);
bool SetFloatArray(CShader* effect, const char* name, const float* values, uint32_t count);
bool SetInt(CShader* effect, const char* name, int32_t value);
bool SetMatrix(CShader* effect, const char* name, const CMatrix& m);
bool SetMatrixArray(CShader* effect, const char* name, const CMatrix* m, uint32_t count);
bool SetTexture(CShader* effect, const char* name, CTexture* texture);
bool SetVector(CShader* effect, const char* name, const stFxVector& v);
bool SetVectorArray(CShader* effect, const char* name, const stFxVector* v, uint32_t count);

}  // namespace VeskShaderFx
