#pragma once
// The engine's application facade: boot, settings, window and message pump, frame clock, message box and
// memory. Include this to reach all of namespace Vesk.
#include "engine/app/VeskBoot.h"
#include "engine/app/VeskMessageBox.h"
#include "engine/app/VeskWindow.h"
#include "engine/core/VeskFrame.h"
#include "engine/core/VeskLaunchOptions.h"
#include "engine/core/VeskMemory.h"
#include "engine/core/VeskPlatform.h"
#include "engine/core/VeskSettings.h"
