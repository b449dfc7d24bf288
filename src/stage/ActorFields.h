#pragma once
// One list of an actor family's simulation fields, walked by the frame hash and by the state dump, so that
// neither can miss a field the other has. A family lists its fields once in VisitFields (base fields first);
// the hasher and the dumper below are the two walkers.
#include <cstdint>
#include <string>

class CSpriteAct;
class CStateHash;

class IFieldVisitor {
 public:
  virtual ~IFieldVisitor() = default;
  virtual void Field(const char* name, int32_t value) = 0;
  virtual void Field(const char* name, uint32_t value) = 0;
  virtual void Field(const char* name, uint8_t value) = 0;
  virtual void Field(const char* name, float value) = 0;
  // The sprite as the simulation sees it: present, entry, time, colour, turn (never where it is drawn).
  void Sprite(const CSpriteAct* sprite);
};

class CFieldHasher : public IFieldVisitor {
 public:
  explicit CFieldHasher(CStateHash& hash) : hash_(hash) {}
  void Field(const char* name, int32_t value) override;
  void Field(const char* name, uint32_t value) override;
  void Field(const char* name, uint8_t value) override;
  void Field(const char* name, float value) override;

 private:
  CStateHash& hash_;
};

// " name value" per field; floats exact and readable.
class CFieldDumper : public IFieldVisitor {
 public:
  explicit CFieldDumper(std::string* out) : out_(out) {}
  void Field(const char* name, int32_t value) override;
  void Field(const char* name, uint32_t value) override;
  void Field(const char* name, uint8_t value) override;
  void Field(const char* name, float value) override;

 private:
  std::string* out_;
};
