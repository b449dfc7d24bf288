/*
 * Feeds the base fields of an actor to the frame hash and writes the same fields as dump text.
 * HashState and DumpState each keep their own hand-written list here, so a field added to one must
 * be added to the other. AppendDumpFloat gives floats one format for this dump and for
 * CFieldDumper.
 */
#include "src/stage/CActBase.h"

#include <cstdio>

#include "src/shell/StateHash.h"

namespace {

void HashFloat(CStateHash& hash, float value) { hash.AddValue(value); }

void HashVector(CStateHash& hash, const CVector2& v) {
  HashFloat(hash, v.x);
  HashFloat(hash, v.y);
}

void AppendVector(std::string* out, const char* name, const CVector2& v) {
  *out += ' ';
  *out += name;
  *out += ' ';
  AppendDumpFloat(out, v.x);
  *out += ',';
  AppendDumpFloat(out, v.y);
}

void AppendRect(std::string* out, const char* name, const float* rect) {
  *out += ' ';
  *out += name;
  // A space before the first number and commas after it keep the rectangle one word, so the line
  // still splits at spaces into names and values.
  for (int i = 0; i < 4; ++i) {
    *out += i == 0 ? ' ' : ',';
    AppendDumpFloat(out, rect[i]);
  }
}

}  // namespace

void AppendDumpFloat(std::string* out, float value) {
  char text[96];
  // The %a part tells apart floats that round to the same three decimals. Even the largest float,
  // 39 digits before the point, fits the buffer.
  std::snprintf(text, sizeof text, "%a(%.3f)", static_cast<double>(value), static_cast<double>(value));
  *out += text;
}

void CActBase::HashState(CStateHash& hash) const {
  // Field by field: no padding bytes reach the hash.
  hash.AddValue(kind_);
  hash.AddValue(id_);
  HashVector(hash, position_);
  HashVector(hash, oldPosition_);
  HashVector(hash, homePosition_);
  hash.AddValue(held_);
  HashVector(hash, carryVelocity_);
  HashVector(hash, impulse_);
  hash.AddValue(actorFlags_);
  for (float f : bodyRect_) HashFloat(hash, f);
  for (float f : subRect_) HashFloat(hash, f);
  hash.AddValue(eventBits_);
  // Qualified because CActBase::GetId answers the actor id, which went in above as id_.
  hash.AddValue(ITask::GetId());
  hash.AddValue(serial_);
  // Gathered into bytes of its own, one per state, so the four go in as a single block in this
  // order.
  const uint8_t task[4] = {IsKilled(), IsActive(), IsSuspended(), IsInitialised()};
  hash.Add(task, sizeof task);
  hash.AddValue(GetFlags());
}

void CActBase::DumpState(std::string* out) const {
  char text[160];
  std::snprintf(text, sizeof text, "kind %d id %d task %d serial %u k%d a%d s%d i%d tflags 0x%x", kind_, id_,
                ITask::GetId(), serial_, IsKilled(), IsActive(), IsSuspended(), IsInitialised(), GetFlags());
  *out += text;
  AppendVector(out, "pos", position_);
  AppendVector(out, "old", oldPosition_);
  AppendVector(out, "home", homePosition_);
  std::snprintf(text, sizeof text, " held %u", held_);
  *out += text;
  AppendVector(out, "carry", carryVelocity_);
  AppendVector(out, "impulse", impulse_);
  std::snprintf(text, sizeof text, " flags 0x%05x", actorFlags_);
  *out += text;
  AppendRect(out, "body", bodyRect_);
  AppendRect(out, "sub", subRect_);
  std::snprintf(text, sizeof text, " events 0x%08x", eventBits_);
  *out += text;
}
