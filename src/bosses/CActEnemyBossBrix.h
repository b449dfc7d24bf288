#pragma once
// Brix (enemy id 124): a chase boss laid out for one stage. It waits at its start until a player comes near,
// runs ahead along fixed stage coordinates, waits for the camera at a fixed point, sets the stage's rabbits
// running by a message, runs on to a last stop where one stomp beats it, flees for 200 frames and ends the
// stage with its closing talk. It has no third fight and no defeat burst. Its alternate version
// (CActEnemyBossBrixUra) runs the same script with its own course.
#include <cstdint>

#include "src/bosses/CActEnemyBoss.h"

// Where one version's course differs.
struct stBrixCourse {
  float waitY;         // the centre line while it waits at its start
  float firstStopX;    // where it lands when the first run is over
  float firstCameraX;  // the camera's view x that ends the wait there
  int32_t rabbitId;    // the rabbits the message goes to
  float rabbitSpeed;   // and the speed it gives them
};

class CActEnemyBossBrix : public CActEnemyBoss {
 public:
  static constexpr int32_t kSheet = 39;  // "img/dot/chara/brix.png"
  static constexpr int32_t kInvincibleFrames = 60;
  static constexpr float kWakeDx = 800.0f;
  static constexpr int32_t kWakeFrames = 20;
  static constexpr int32_t kFleeFrames = 200;
  static constexpr float kRunY = 860.0f;
  static constexpr float kFirstRunFrames = 1000.0f;
  static constexpr float kSecondStartFrames = 120.0f;
  static constexpr float kSecondRunFrames = 420.0f;
  static constexpr float kLastStopX = 8280.0f;
  static constexpr float kLastCameraX = 7500.0f;
  static constexpr int32_t kSignalEffect = 35;
  static constexpr int32_t kSignalSound = 35;  // "SE/pi.wav"
  static constexpr int32_t kTalkOpening = 12;
  static constexpr int32_t kTalkClosing = 13;
  static constexpr int32_t kMusic = 21;

  // Parts of the chase script; the flight is the last.
  enum ePhase : int32_t { kPhaseFirstRun = 0, kPhaseWait = 1, kPhaseSecondRun = 2, kPhaseLastStop = 3, kPhaseFlee = 4 };
  // Pictures: each pair faces right then left.
  enum eAnim : int32_t { kAnimStand = 0, kAnimStandLeft = 1, kAnimRun = 2, kAnimRunLeft = 3, kAnimFlee = 4 };

  CActEnemyBossBrix();

  void Setup(void* param) override;
  // The chase script: writes the position and shows the body (group 3) once a frame.
  void UpdateAttack() override;
  void VisitFields(IFieldVisitor& visit) const override;

  int32_t GetPhase() const { return phase_; }
  const stBrixCourse& GetCourse() const { return course_; }

 protected:
  explicit CActEnemyBossBrix(const stBrixCourse& course);

  // Terrain, shots and the arm all leave it alone.
  void RaiseFlags() override;
  // Its own waiting, break and flight; the talks, the fight and the clear are the base's.
  void RunState() override;

 private:
  float CameraX() const;
  void SignalRabbits();

  stBrixCourse course_;
  int32_t phase_ = kPhaseFirstRun;
};
