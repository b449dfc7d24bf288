/*
 * Turns an actor's listed fields into either hash input or dump text. VisitFields of a family
 * calls Field once per member, overload resolution picks the version by the member's type, and the
 * walker behind the interface decides what becomes of the value. Both walkers write straight into
 * a target they do not own, so it has to outlive them.
 */
#include "src/stage/ActorFields.h"

#include <cinttypes>
#include <cstdio>

#include "src/shell/StateHash.h"
#include "src/stage/CActBase.h"
#include "src/stage/CSpriteAct.h"

void IFieldVisitor::Sprite(const CSpriteAct* sprite) {
  // The presence byte goes first, so a missing sprite still leaves a mark. The cast selects the
  // uint8_t overload; a plain 1 or 0 would go to the int32_t one.
  Field("sprite", static_cast<uint8_t>(sprite ? 1 : 0));
  if (!sprite) return;
  Field("entry", sprite->GetEntry());
  Field("stime", sprite->GetTime());
  Field("colour", sprite->GetColour());
  Field("turned", static_cast<uint8_t>(sprite->IsRotated() ? 1 : 0));
  Field("angle", sprite->GetAngle());
}

// The label is dropped: renaming a field changes the dump but not the hash.
void CFieldHasher::Field(const char*, int32_t value) { hash_.AddValue(value); }
void CFieldHasher::Field(const char*, uint32_t value) { hash_.AddValue(value); }
void CFieldHasher::Field(const char*, uint8_t value) { hash_.AddValue(value); }
void CFieldHasher::Field(const char*, float value) { hash_.AddValue(value); }

namespace {

void Named(std::string* out, const char* name, const char* text) {
  *out += ' ';
  *out += name;
  *out += ' ';
  *out += text;
}

}  // namespace

void CFieldDumper::Field(const char* name, int32_t value) {
  // The longest value, -2147483648, takes 12 bytes with its terminator.
  char text[16];
  std::snprintf(text, sizeof text, "%" PRId32, value);
  Named(out_, name, text);
}

void CFieldDumper::Field(const char* name, uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%" PRIx32, value);
  Named(out_, name, text);
}

void CFieldDumper::Field(const char* name, uint8_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(value));
  Named(out_, name, text);
}

void CFieldDumper::Field(const char* name, float value) {
  *out_ += ' ';
  *out_ += name;
  *out_ += ' ';
  AppendDumpFloat(out_, value);
}
