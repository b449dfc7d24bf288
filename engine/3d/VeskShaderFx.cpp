/*
 * Builds CShader effects from feature masks, keeps them in one list and forwards pass and
 * parameter calls to them. Create appends an effect once it is built, Release unlists it at its
 * last reference, and Finalize deletes what remains. The lock guards the list and the walks over
 * it for device loss and reset; the pass and parameter calls work on the caller's pointer without
 * taking it.
 */
#include "engine/3d/VeskShaderFx.h"

#include <cstdint>
#include <new>

#include "engine/core/VeskLog.h"
#include "engine/graphics/CBaseList.h"
#include "engine/graphics/Vesk3D.h"
#include "platform/gpu/IGpuDevice.h"
#include "platform/os/CCriticalSection.h"

namespace VeskShaderFx {
namespace {

CCriticalSection g_lock;
CBaseList g_effects;

// Keeps the low 32 bits, which fit the log's %08X: on a 64-bit build 0x00007F1212345678 is logged
// as 0x12345678.
uint32_t Address(const void* p) { return uint32_t(reinterpret_cast<uintptr_t>(p)); }

// Takes no lock itself, so the caller must hold g_lock. The next object is looked up after the
// call returns, so the call must leave its effect in the list.
template <class TCall>
void ForEach(TCall call) {
  for (CBaseObject* o = g_effects.GetTop(); o; o = g_effects.GetNext(o)) call(static_cast<CShader*>(o));
}

}  // namespace

CShader* Create(uint32_t features, uint32_t influences, uint32_t boneCount, uint32_t* parameterMask) {
  VeskLog::WriteStrong("VeskShaderFx::Create");
  CShader* effect = new (std::nothrow) CShader();
  if (!effect) {
    VeskLog::Write(" : ");
    VeskLog::WriteError("エフェクトの作成に失敗しました。");
    VeskLog::WriteLineEnd();
    return nullptr;
  }
  if (!effect->CreateFromFeatures(features, influences, boneCount, parameterMask)) {
    // The effect is not listed yet, so there is nothing to erase from the list.
    effect->Release();
    return nullptr;
  }
  VeskLog::Write(" : ");
  VeskLog::Write("[ 0x%08X ] : ", Address(effect));
  VeskLog::WriteSuccess("Complete");
  VeskLog::WriteLineEnd();
  // Taken only now: the effect is built outside the lock, which covers just the registration and
  // the insertion.
  CScopedLock lock(g_lock);
  // The facade has no start of its own: the first listed effect registers it for device loss and reset.
  if (g_effects.GetCount() == 0) Vesk3D::RegisterDeviceListener(Vesk3D::ListenerShaderFx, OnLostDevice, OnResetDevice);
  g_effects.InsertTail(effect);
  return effect;
}

void Release(CShader* effect) {
  if (!effect) return;
  CScopedLock lock(g_lock);
  if (effect->GetRefCount() == 1) {
    // Must come before the Release below, which drops the last reference; otherwise the list would
    // keep a pointer to a freed effect. With two references the effect stays listed and only loses
    // one.
    g_effects.Erase(effect);
    VeskLog::WriteError("VeskShaderFx::Release");
    VeskLog::WriteError(" : [ 0x%08X ] [Reference %u]", Address(effect), 1u);
    VeskLog::WriteLineEnd();
  }
  effect->Release();
}

void Finalize() {
  CScopedLock lock(g_lock);
  Vesk3D::RegisterDeviceListener(Vesk3D::ListenerShaderFx, nullptr, nullptr);
  // Erasing first moves GetTop on to the next effect. The delete ignores the reference count, so
  // no pointer to a listed effect may be used after Finalize.
  while (CBaseObject* o = g_effects.GetTop()) {
    g_effects.Erase(o);
    delete static_cast<CShader*>(o);
  }
}

void OnLostDevice() {
  CScopedLock lock(g_lock);
  ForEach([](CShader* s) { s->OnLostDevice(); });
}

void OnResetDevice() {
  CScopedLock lock(g_lock);
  ForEach([](CShader* s) { s->OnResetDevice(); });
}

uint32_t GetCount() {
  CScopedLock lock(g_lock);
  return g_effects.GetCount();
}

// D3DXFX_DONOTSAVESHADERSTATE: the effect saves and restores no shader state.
bool Begin(CShader* effect, uint32_t* passes) { return effect && effect->Begin(passes, 0x2); }

// The draws of the effect left its vertex program on the device; what follows goes through the transforms.
void End(CShader* effect) {
  if (!effect) return;
  effect->End();
  if (IGpuDevice* d = Vesk3D::GetDevice()) d->SetVertexProgram(nullptr);
}

void BeginPass(CShader* effect, uint32_t pass) {
  if (effect) effect->BeginPass(pass);
}
void EndPass(CShader* effect) {
  if (effect) effect->EndPass();
}
void CommitChanges(CShader* effect) {
  if (effect) effect->CommitChanges();
}

bool SetBoolArray(CShader* e, const char* name, const int32_t* values, uint32_t count) {
  return e && e->SetBoolArray(name, values, count);
}
bool SetFloat(CShader* e, const char* name, float value) { return e && e->SetFloat(name, value); }
bool SetFloatArray(CShader* e, const char* name, const float* values, uint32_t count) {
  return e && e->SetFloatArray(name, values, count);
}
bool SetInt(CShader* e, const char* name, int32_t value) { return e && e->SetInt(name, value); }
bool SetMatrix(CShader* e, const char* name, const CMatrix& m) { return e && e->SetMatrix(name, m); }
bool SetMatrixArray(CShader* e, const char* name, const CMatrix* m, uint32_t count) {
  return e && e->SetMatrixArray(name, m, count);
}
bool SetTexture(CShader* e, const char* name, CTexture* texture) { return e && e->SetTexture(name, texture); }
bool SetVector(CShader* e, const char* name, const stFxVector& v) { return e && e->SetVector(name, v); }
bool SetVectorArray(CShader* e, const char* name, const stFxVector* v, uint32_t count) {
  return e && e->SetVectorArray(name, v, count);
}

}  // namespace VeskShaderFx
