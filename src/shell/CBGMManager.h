#pragma once
// TEMP STUB
#include <cstdint>
class CBGMManager { public: static CBGMManager* GetInstance(); static void CreateInstance(); static void DestroyInstance();
 void SetVolume(float v); bool HasPlayer() const; void ApplyVolume(); void Play(int32_t kind); };
