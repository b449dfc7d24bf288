#pragma once
// CShader: one effect. Nothing compiles effect text here: an effect is a text this engine's generator
// writes (CreateFromFeatures), read for its parameters (declarations at file level) and techniques, and the
// device runs the vertex program of its feature mask (GetVertexProgram) with the parameters' values; the
// pixels go through the fixed-function stages. A text from a file or memory is taken when it is such a
// text, compared word by word without comments and spacing, its declarations free to carry a semantic and
// extra declarations allowed beside the generator's; any other text is refused with the reason logged.
// Parameters are set by name; a name the text does not declare is refused (false) and nothing else happens.
//
// CreateFromFeatures writes the text of a vertex-lit effect from a feature mask (kFx* bits) and says which
// parameters the renderer has to set (kParam* bits).
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/graphics/CBaseObject.h"

class CMatrix;
class CTexture;
class IGpuTexture;
struct stGpuVertexProgram;

// Feature mask: vertex kind, lighting, one unused bit, texture coordinates.
constexpr uint32_t kFxStatic = 0x0001, kFxMorph = 0x0002, kFxSkinned = 0x0004;
constexpr uint32_t kFxNoLight = 0x0008, kFxLight1 = 0x0010, kFxLight2 = 0x0020, kFxLight3 = 0x0040,
                   kFxLight4 = 0x0080;
constexpr uint32_t kFxUnused = 0x0100;
constexpr uint32_t kFxPlainUV = 0x0200, kFxToon = 0x0400, kFxReflection = 0x0800, kFxProjection = 0x1000;
// Parameter mask.
constexpr uint32_t kParamTransform = 0x0001, kParamWorld = 0x0002, kParamWorldView = 0x0004,
                   kParamBones = 0x0008, kParamLights = 0x0010, kParamMaterial = 0x0020,
                   kParamSlide = 0x0040, kParamExtrusion = 0x0080, kParamMorph = 0x0100,
                   kParamCameraPos = 0x0200, kParamTextures = 0x0400, kParamFog = 0x0800;

// A parameter handle is the parameter's name.
using FxHandle = const char*;

struct stFxVector {
  float x, y, z, w;
};

// One declared parameter: its type word, array length (1 when not an array) and its values, `width`
// floats per element (bools and ints are kept as floats).
struct stFxParameter {
  std::string type;
  uint32_t count = 1, width = 1;
  std::vector<float> values;
  std::shared_ptr<IGpuTexture> texture;
  std::string semantic;  // empty: declared without one
  bool set = false;
};

class CShader : public CBaseObject {
 public:
  CShader() = default;
  ~CShader() override = default;

  // Device loss and reset: the effect keeps its text and values; only counted.
  virtual void OnLostDevice() { ++lostCount_; }
  virtual void OnResetDevice() { ++resetCount_; }
  // Writes the effect text for `features` and reads it; `parameterMask` (may be none) gets the kParam*
  // bits of what the text uses. The normalised mask is kept (GetFeatures).
  virtual bool CreateFromFeatures(uint32_t features, uint32_t influences, uint32_t boneCount,
                                  uint32_t* parameterMask);
  // The whole file through the engine's file system.
  virtual bool CreateFromFile(const char* path);
  // `length` bytes of text (a terminating NUL inside ends it). False, with the reason logged, when the
  // braces do not match, a declaration cannot be read or there is no technique.
  virtual bool CreateFromMemory(const char* text, uint32_t length);

  // Starts the first technique; `passes` (may be none) gets its pass count. False before a text was read.
  virtual bool Begin(uint32_t* passes, uint32_t flags);
  virtual bool End();
  virtual bool BeginPass(uint32_t pass);
  virtual bool EndPass();
  virtual bool CommitChanges();
  virtual FxHandle GetParameterByName(const char* name);
  // The first parameter (in name order) declared with that semantic, compared without case; none for none.
  virtual FxHandle GetParameterBySemantic(const char* semantic);

  virtual bool SetBool(FxHandle p, bool value);
  virtual bool SetBoolArray(FxHandle p, const int32_t* values, uint32_t count);
  virtual bool SetFloat(FxHandle p, float value);
  virtual bool SetFloatArray(FxHandle p, const float* values, uint32_t count);
  virtual bool SetInt(FxHandle p, int32_t value);
  virtual bool SetIntArray(FxHandle p, const int32_t* values, uint32_t count);
  virtual bool SetMatrix(FxHandle p, const CMatrix& m);
  virtual bool SetMatrixArray(FxHandle p, const CMatrix* m, uint32_t count);
  virtual bool SetMatrixTranspose(FxHandle p, const CMatrix& m);
  virtual bool SetMatrixTransposeArray(FxHandle p, const CMatrix* m, uint32_t count);
  virtual bool SetString(FxHandle p, const char* value);
  // The texture's device texture; none clears the parameter.
  virtual bool SetTexture(FxHandle p, CTexture* texture);
  virtual bool SetVector(FxHandle p, const stFxVector& v);
  virtual bool SetVectorArray(FxHandle p, const stFxVector* v, uint32_t count);

  // What tests and the renderer read back.
  const stFxParameter* FindParameter(const char* name) const;
  const std::vector<std::string>& GetTechniques() const { return techniques_; }
  // The technique Begin started, empty outside Begin/End.
  const std::string& GetActiveTechnique() const { return active_; }
  int GetActivePass() const { return activePass_; }
  const std::string& GetSource() const { return source_; }
  uint32_t GetFeatures() const { return features_; }
  uint32_t GetInfluences() const { return influences_; }
  // The device's vertex program for this effect with the parameters' current values (elements left as
  // they are); false before a text was read.
  bool GetVertexProgram(stGpuVertexProgram* program) const;
  int GetLostCount() const { return lostCount_; }
  int GetResetCount() const { return resetCount_; }

  // The feature mask as the generator reads it (lower bits win within a group, toon drops the lights).
  static uint32_t NormaliseFeatures(uint32_t features, uint32_t influences, uint32_t boneCount);
  static uint32_t ParameterMask(uint32_t normalisedFeatures);
  // The generated text for a normalised mask; empty when it would not fit the 32 KiB buffer or a skinned
  // mask has an influence count without a bone block (not 1 to 4).
  static std::string GenerateSource(uint32_t normalisedFeatures, uint32_t influences, uint32_t boneCount);

 private:
  struct stParsed {
    std::map<std::string, stFxParameter> parameters;
    std::vector<std::string> techniques;
    std::vector<uint32_t> passCounts;
    std::vector<std::string> words;  // the text's words without comments
    std::vector<std::string> core;   // the words of everything but the file-level declarations
  };
  static bool Parse(const std::string& text, stParsed* out, std::string* error);
  // Which generated text `parsed` is: its normalised mask and influence count; false with the reason.
  static bool Recognise(const stParsed& parsed, uint32_t* features, uint32_t* influences, std::string* error);
  stFxParameter* Writable(FxHandle p, uint32_t floats);
  bool Store(FxHandle p, const float* values, uint32_t floats);

  std::string source_;
  std::map<std::string, stFxParameter> parameters_;
  std::vector<std::string> techniques_;
  std::vector<uint32_t> passCounts_;
  std::string active_;
  int activePass_ = -1;
  uint32_t features_ = 0, influences_ = 0;
  int lostCount_ = 0, resetCount_ = 0;
};
