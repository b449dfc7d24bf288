/*
 * Shows the players' status during stage play, flips their markers and sounds the countdown alarm.
 * Update reads the buttons and the monitor's time limit and changes the marker flags in
 * CIngameConstant; Draw reads those flags, the players and the camera, and pushes sprites and text
 * into the draw queue. Drawing changes no field of this class, so the alarm and the markers do not
 * depend on it. The sprites come from one sheet, so most numbers below are source rectangles
 * paired with screen positions.
 */
#include "src/stage/CIndiBase.h"

#include <algorithm>

#include "src/shell/ButtonState.h"
#include "src/shell/SoundRequest.h"
#include "src/stage/CActPlayer.h"
#include "src/stage/CCameraObject.h"
#include "src/stage/CDrawRequestQueue.h"
#include "src/stage/CIngameConstant.h"
#include "src/stage/CPlayerMonitor.h"
#include "src/stage/CSpriteAct.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kBlack = 0xFF000000u;
constexpr float kDepth = 32767.0f;
constexpr float kPanelX[4] = {8.0f, 230.0f, 452.0f, 674.0f};

// One row per character; power3 and power2 are the gauge values under which GaugeBar reports a
// warning at that power.
struct stThresholds {
  int32_t first, power3, power2;
};
constexpr stThresholds kThresholds[4] = {{60, 60, 70}, {20, 15, 25}, {30, 30, 45}, {40, 40, 50}};

void Quad(int32_t layer, float sx, float sy, float sw, float sh, float dx, float dy, float dw, float dh) {
  const stRect2D source{sx, sy, sw, sh};
  const stRect2D destination{dx, dy, dw, dh};
  CDrawRequestQueue::GetInstance()->PushSprite(layer, CIndiBase::kSheet, &source, &destination, kDepth, kWhite);
}

// The decimal digits of a non-negative number, most significant first, no leading zeros; returns the count.
int32_t Digits(int32_t value, int32_t (&out)[4]) {
  int32_t reversed[4];
  int32_t n = 0;
  // The body runs at least once, so 0 gives the single digit 0. It stops after four digits, and a
  // larger value would lose its leading ones; the callers cap at 9999 or less.
  do {
    reversed[n++] = value % 10;
    value /= 10;
  } while (value > 0 && n < 4);
  for (int32_t i = 0; i < n; ++i) out[i] = reversed[n - 1 - i];
  return n;
}

// The glyphs are 17 wide but set 14 apart, so neighbours overlap by 3: 305 at x 100 is placed at
// 100, 114 and 128. The clamp also keeps negative values away from Digits.
void Number(int32_t value, int32_t maxValue, float srcY, float x, float y) {
  int32_t digits[4];
  const int32_t n = Digits(std::clamp(value, 0, maxValue), digits);
  for (int32_t i = 0; i < n; ++i) Quad(CIndiBase::kPanelLayer, 17.0f * digits[i], srcY, 17, 20, x + 14.0f * i, y, 17, 20);
}

}  // namespace

CIndiBase::CIndiBase() : ITask(0) {}

// -1 is not a multiple of 60, so it cannot equal a countdown value at which the alarm sounds.
void CIndiBase::Init() { lastAlarm_ = -1; }

// Matches the index the player carries, so its position in the monitor's list does not matter.
CActPlayer* CIndiBase::PlayerOfSlot(int32_t slot) {
  if (!CPlayerMonitor::HasInstance()) return nullptr;
  CPlayerMonitor* monitor = CPlayerMonitor::GetInstance();
  for (int32_t i = 0; i < monitor->GetPlayerCount(); ++i) {
    CActPlayer* p = monitor->GetPlayer(i);
    if (p && p->GetPlayerIndex() == slot) return p;
  }
  return nullptr;
}

// Full and empty are settled first, so the thresholds apply to 1..99 only. Character 1 at power 3
// gets the warning bar at gauge 14 (below 15) and the plain one at 15; at power 2 it is warned up
// to 24. Other powers give no warning.
int32_t CIndiBase::GaugeBar(int32_t character, int32_t power, int32_t gauge) {
  if (gauge >= 100) return 0;
  if (gauge <= 0) return -1;
  const stThresholds& t = kThresholds[std::clamp(character, 0, 3)];
  if ((power == 3 && gauge < t.power3) || (power == 2 && gauge < t.power2)) return 2;
  // Below the first threshold at power 3 but not below the power-3 one (one character has such a band):
  // the plain bar, as the gauge is not in warning.
  return 1;
}

void CIndiBase::Update() {
  if (!IsInitialised()) {
    ITask::Update();  // marks the task initialised and runs Init
  }
  CIngameConstant* run = CIngameConstant::GetInstance();
  const stButtonState* buttons = ButtonStates();
  for (int32_t i = 0; i < 4; ++i) {
    if (!run->present[i]) continue;
    if (run->network && i != run->ownSlot) continue;
    const stButtonState& b = buttons[i];
    // A press or hold reported in the same frame cancels the release, so the marker flips only
    // when the button is really up.
    const bool released = (b.released & kMarkerButton) && !(b.pressed & kMarkerButton) && !(b.held & kMarkerButton);
    if (released) run->marker[i] = run->marker[i] ? 0 : 1;
  }
  // The alarm belongs to the countdown, not to the picture: a skipped draw must not lose it, and a countdown
  // stopped at 0 must not repeat it every frame.
  if (!CPlayerMonitor::HasInstance()) return;
  const int32_t t = CPlayerMonitor::GetInstance()->GetTimeLimit();
  // Counting down to 0, the values that pass are 540, 480 and so on to 0, ten in all; 600 fails
  // because 600 / 60 is 10. In another mode lastAlarm_ is left alone, so a value passed over
  // silently is not marked as sounded.
  if (t / 60 < 10 && t % 60 == 0 && t != lastAlarm_ && mode_ == 0) {
    lastAlarm_ = t;
    RequestSound(kAlarmSound);
  }
}

void CIndiBase::DrawPanel(int32_t slot, CActPlayer& p, float originX, float originY) {
  CIngameConstant* run = CIngameConstant::GetInstance();
  // The character picks columns and rows of the sheet, so an out-of-range number is pulled to the
  // nearest one that has art.
  const int32_t c = std::clamp(run->character[slot], 0, 3);
  const float X = kPanelX[slot];
  const float Y = run->network ? 496.0f : 502.0f;
  if (run->marker[slot] && !p.IsDead()) {
    // Subtracting the camera origin turns the player's position into a screen one, and the 20 is
    // half the marker's width, which centres it on the player.
    Quad(kMarkerLayer, 145.0f + 40 * slot, 199, 40, 52, p.GetX() - originX - 20, p.GetY() - originY - 86, 40, 52);
  }
  Quad(kPanelLayer, 67.0f * c, 0, 67, 67, X, Y, 67, 67);
  const int32_t power = p.GetPower();
  // Powers above 3 show the same three marks as 3; 0 and below show none.
  if (power >= 3) {
    for (int k = 0; k < 3; ++k) Quad(kPanelLayer, 0, 67, 26, 27, X + 60 + 25 * k, Y, 26, 27);
  } else if (power == 2) {
    for (int k = 0; k < 2; ++k) Quad(kPanelLayer, 26, 67, 26, 27, X + 60 + 25 * k, Y, 26, 27);
  } else if (power == 1) {
    Quad(kPanelLayer, 52, 67, 26, 27, X + 60, Y, 26, 27);
  }
  // Each character has its own digit row, 20 apart: character 2 reads row 159. The ten digits take
  // x 0 to 169, so the glyph at 170 is the cell right after the 9.
  const float livesRow = 119.0f + 20 * c;
  Quad(kPanelLayer, 170, livesRow, 17, 20, X - 5, Y + 1, 17, 20);
  Number(p.GetLives(), 999, livesRow, X + 6, Y + 1);
  Quad(kPanelLayer, 272, 119, 17, 20, X + 60, Y + 40, 17, 20);
  Number(p.GetCoins(), 9999, 119, X + 80, Y + 40);
  Quad(kPanelLayer, 104.0f * c, 95, 104, 14, X + 63, Y + 24, 104, 14);
  // A fraction is dropped before the bar is chosen, so a gauge of 99.5 counts as 99 and is not yet
  // full.
  const int32_t g = std::min(static_cast<int32_t>(p.GetGauge()), 100);
  switch (GaugeBar(c, power, g)) {
    case 0: Quad(kPanelLayer, 0, 109, 100, 10, X + 65, Y + 26, 100, 10); break;
    // Source and destination are both g wide, so the bar is cut off and not squeezed: gauge 37
    // shows the left 37 pixels of the strip.
    case 1: Quad(kPanelLayer, 100, 109, g, 10, X + 65, Y + 26, g, 10); break;
    case 2: Quad(kPanelLayer, 200, 109, g, 10, X + 65, Y + 26, g, 10); break;
    default: break;
  }
  if (power <= 1) Quad(kPanelLayer, 78, 67, 93, 27, X + 68, Y + 18, 93, 27);
  if (run->network && !run->playerName[slot].empty()) {
    CDrawRequestQueue* queue = CDrawRequestQueue::GetInstance();
    const char* name = run->playerName[slot].c_str();
    // The black copy lies 2 pixels to the right of and below the white one, as its shadow.
    queue->PushTextEx(name, static_cast<int32_t>(X) + 60, static_cast<int32_t>(Y) + 58, kDepth, kBlack);
    queue->PushTextEx(name, static_cast<int32_t>(X) + 58, static_cast<int32_t>(Y) + 56, kDepth, kWhite);
  }
}

void CIndiBase::DrawTime() {
  CPlayerMonitor* monitor = CPlayerMonitor::GetInstance();
  // A countdown below 0 shows as 0, which also keeps the digits non-negative.
  const int32_t t = std::max(monitor->GetTimeLimit(), 0);
  const int32_t s = std::min(t / 60, 999);
  // From 100 seconds up the digits come from the top row, below that from the row at 28; the
  // background changes at the same point.
  const float row = s >= 100 ? 0.0f : 28.0f;
  Quad(kPanelLayer, 536, s >= 100 ? 0.0f : 40.0f, 203, 40, 800, 5, 203, 40);
  int32_t digits[4];
  const int32_t n = Digits(s, digits);
  for (int32_t i = 0; i < n; ++i) Quad(kPanelLayer, 739.0f + 22 * digits[i], row, 22, 28, 900.0f + 22 * i, 7, 22, 28);
  // Moves everything after the seconds left by one 22-pixel cell for each missing digit: 120
  // seconds shifts by 0, 45 seconds by 22, 7 seconds by 44.
  const float shift = 22.0f * (3 - n);
  Quad(kPanelLayer, 958, row, 22, 28, 960 - shift, 7, 22, 28);
  // Turns the 0..59 leftover frames into two decimal digits: 30 gives 49 and 59 gives 97, so f
  // stays below 100 and f / 10 is one digit.
  const int32_t f = static_cast<int32_t>(static_cast<float>(t % 60) * 1.65f);
  Quad(kPanelLayer, 739.0f + 22 * (f / 10), row, 22, 28, 972 - shift, 18, 11, 14);
  Quad(kPanelLayer, 739.0f + 22 * (f % 10), row, 22, 28, 983 - shift, 18, 11, 14);
  if (const int32_t t1 = monitor->GetTimerA(); t1 > 0) {
    // The bar is half the timer in pixels and stops growing at 400: a timer of 300 gives 150, and
    // 800 or more gives the full width.
    const float w = static_cast<float>(std::min(t1 / 2, 400));
    Quad(kPanelLayer, 416, 95, w, 14, 15, 5, w, 14);
  }
  if (const int32_t t2 = monitor->GetTimerB(); t2 > 0) {
    const float w = static_cast<float>(std::min(t2 / 2, 500));
    Quad(kPanelLayer, 416, 109, w, 14, 15, 25, w, 14);
  }
}

void CIndiBase::Draw() {
  if (!CPlayerMonitor::HasInstance()) return;
  CIngameConstant* run = CIngameConstant::GetInstance();
  float originX = 0.0f, originY = 0.0f;
  // Without a camera the origin stays at 0, so markers are placed by the players' own coordinates.
  if (CCameraObject::HasInstance()) {
    originX = CCameraObject::GetInstance()->GetX();
    originY = CCameraObject::GetInstance()->GetY();
  }
  // The panel positions and per-slot tables have four entries, so the loop is held to them
  // whatever playerCount says.
  const int32_t count = std::clamp(run->playerCount, 0, 4);
  for (int32_t i = 0; i < count; ++i) {
    if (!run->present[i]) continue;
    // A present slot whose actor is not there (not made yet, or gone) has no panel to show.
    if (CActPlayer* p = PlayerOfSlot(i)) DrawPanel(i, *p, originX, originY);
  }
  DrawTime();
}
