#pragma once
// The talk layer: the scene script's coroutine, what the player's logical buttons mean each frame
// (reveal, continue, choices, backlog, hide, auto, skip), the cast of the scene (registered characters,
// who stands where with which face, who speaks), the image cache, and the text operations the draw layer
// builds its objects with. Scripts see it as the class ADV through the global g_ADVObject.
//
// Input modes: 0 message, 1 choice, 2 history. Logical buttons (InputFunctionLayer): 0 up, 1 down,
// 4 OK, 5 and 6 cancel / hide, 7 skip, 8 nothing, 10 auto, 11 history, 12 reload the scripts.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "src/talk/ADVDrawLayer.h"
#include "src/talk/ADVLayer.h"
#include "src/talk/CScriptHost.h"
#include "src/talk/IDrawObject.h"
#include "src/talk/LuaBinding.h"
#include "src/talk/StringDrawObject.h"

class CTexture;

// ---- the cast's records ---------------------------------------------------------------------------------

// One graphic of a character; its faces are first face .. first face + face count - 1.
class ICharaGraphicData {
 public:
  virtual ~ICharaGraphicData() = default;
  virtual int GetFirstFace() const = 0;
  virtual int GetFaceCount() const = 0;
};

// "old_setting.xml": a sheet of whole figures, cells of width x height, side face count to a row.
struct stOldFormatCharaGraphicData : ICharaGraphicData {
  CTexture* image = nullptr;
  int width = 0, height = 0;
  int sideFaceCount = 1;
  int centerX = 0;
  int faceCount = 0;
  int firstFace = 0;
  int GetFirstFace() const override { return firstFace; }
  int GetFaceCount() const override { return faceCount; }
};

// "setting.xml": a body image with a face composed onto it, in a canvas of its own.
struct stNewFormatCharaGraphicData : ICharaGraphicData {
  stNewFormatCharaGraphicData() = default;
  // Gives the canvas back to `owner`.
  ~stNewFormatCharaGraphicData() override;
  stNewFormatCharaGraphicData(const stNewFormatCharaGraphicData&) = delete;
  stNewFormatCharaGraphicData& operator=(const stNewFormatCharaGraphicData&) = delete;

  CTexture* image = nullptr;  // the body
  int width = 0, height = 0;
  int sideFaceCount = 1;
  int centerX = 0;
  int faceCount = 0;
  int firstFace = 0;
  CTexture* faceImage = nullptr;  // the face sheet, cells framed by 1-pixel borders
  int faceX = 0, faceY = 0, faceWidth = 0, faceHeight = 0;
  CTexture* canvas = nullptr;                 // owned: a render target of the rounded-up size
  int composedFace = -1;                      // the face now in the canvas
  std::shared_ptr<IDrawPhysicalLayer> owner;  // made the canvas; takes it back
  int GetFirstFace() const override { return firstFace; }
  int GetFaceCount() const override { return faceCount; }
};

struct stCharaRecord {
  std::string name;
  std::string displayName;  // "<tume>" + display name + "</tume>"
  std::vector<std::shared_ptr<ICharaGraphicData>> graphics;
  bool newFormat = true;
};

// One character on stage.
struct stCharaPlacement {
  int position = 0;
  std::string name;
  int face = 0;
  bool mirror = false;
  bool active = false;
};

class BasicADVLayer : public ADVLayer {
 public:
  enum eInputMode { MODE_MESSAGE = 0, MODE_CHOICE = 1, MODE_HISTORY = 2 };
  // The longest text a script may show (a message, a choice, a display name): far above what any message
  // box holds. A longer one is refused as a bad argument before anything is laid out.
  static constexpr size_t kMaxTextBytes = size_t(64) << 10;
  // What laying out one byte of text costs the run, in instructions. Laying out takes longer than that
  // (some hundreds of instructions' time a byte), but the longest text must fit in one run's budget.
  static constexpr int kLayoutStepsPerByte = 128;
  // The start scripts, run in this order on every new Lua state.
  static const std::vector<std::string>& DefaultStartScripts();

  BasicADVLayer(std::shared_ptr<IDrawPhysicalLayer> draw, std::shared_ptr<IFontPhysicalLayer> font,
                std::shared_ptr<InputFunctionLayer> input);
  ~BasicADVLayer() override;

  // Takes the game's draw layer (made over GetDrawFunctionLayer() and this layer), drops the previous one,
  // loads its resources, then runs the start scripts; false when they failed (the layer has no Lua state).
  bool CreateDrawLayer(std::unique_ptr<ADVDrawLayer> drawLayer);
  ADVDrawLayer* GetDrawLayer() const { return drawLayer_.get(); }

  void Update() override;
  void Draw() override;

  // ---- the scene (driven by the owner) ----
  // The owner starts a scene: Reset, the path, finished = false, start requested; it ends when finished.
  void BeginScene(const std::string& scriptPath);
  bool IsFinished() const { return finished_; }
  // A new Lua state with the API and the start scripts; false (reported, no state) when they fail.
  bool RunStartScripts();
  // Tests and tools: start scripts other than DefaultStartScripts().
  void SetStartScripts(std::vector<std::string> scripts) { startScripts_ = std::move(scripts); }
  void StartScene(const std::string& path);
  void ResumeScene();
  CScriptHost& GetScriptHost() { return host_; }

  virtual void ResetSelection();
  virtual bool HasSelection() const { return selection_ != -1; }
  virtual void MoveSelection(bool down);
  virtual void Reset();
  virtual void EraseDrawObjects(int key);
  virtual void ClearDrawObjects();

  // ---- text and image objects for the draw layer ----
  // A message revealed character by character at the position, in the message colour, for at least
  // `minimumReveal` frames. Throws CMarkupError for broken markup.
  std::shared_ptr<SentStringDrawObject> CreateMessageObject(const CADVPoint& position, int minimumReveal,
                                                            const std::string& text);
  // The whole laid-out text at the position; `extent` (when given) gets its width and height.
  std::shared_ptr<StringDrawObject> CreateStringObject(const std::string& text, const CADVPoint& position,
                                                       CADVRect* extent = nullptr);
  // Centred on (x, y): x - width / 2, y - height / 2 - ruby font size + 4.
  std::shared_ptr<StringDrawObject> CreateCenteredString(const std::string& text, float centerX, float centerY);
  // An image object (colour 0xFFFFFFFF) added to the draw function layer under the key.
  std::shared_ptr<ImageDrawObject> AddImage(int key, CTexture* texture, const CADVPoint& position,
                                            const CADVRect& source, bool mirror);

  // ---- the cast ----
  void RegisterChara(const std::string& name, const std::string& displayName, const std::string& folder);
  void ActivateChara(const std::string& name, std::optional<int> position, std::optional<int> face);
  void InactivateChara(const std::string& name, std::optional<int> position, std::optional<int> face,
                       bool compareMirror);
  void RemoveChara(const std::string& name);
  void RemoveAllCharas();
  void ShowSpeakerMessage(const std::string& name, const std::string& text, int voice, std::optional<int> face);
  void ShowNarration(const std::string& text, std::optional<int> number);
  void SetMirror(int position, bool flag);
  bool GetMirror(int position);
  // The cached texture of the path (`\` read as `/`), loaded on the first ask; a failed load stays cached
  // as null.
  CTexture* FindImage(const std::string& path);
  // The portrait of the character placed at the position, standing on `point` (its feet), or an empty
  // object when there is nothing to show; null when nobody stands there.
  DrawObjectPtr BuildPortrait(int position, const CADVPoint& point, bool mirror);
  const stCharaRecord* FindChara(const std::string& name) const;
  const stCharaRecord* FindCharaAt(int position) const;
  const stCharaPlacement* FindPlacement(const std::string& name) const;
  const stCharaPlacement* FindPlacementAt(int position) const;
  const stCharaPlacement* FindActivePlacement() const;

  // ---- state, for the manager's frame hash and tests ----
  int GetInputMode() const { return inputMode_; }
  int GetSelection() const { return selection_; }
  int GetChoiceCount() const { return choiceCount_; }
  int GetWaitFrames() const { return waitFrames_; }
  bool IsBusy() const { return busy_; }
  bool IsWindowHidden() const { return hidden_; }
  bool IsStartRequested() const { return startRequested_; }
  bool IsSkipHeld() const { return skipHeld_; }
  bool IsReady() const { return ready_; }

 protected:
  // The script API: ADV and g_ADVObject, after the draw objects' classes.
  void RegisterScriptApi(lua_State* L);
  // The body of the script's setSelectMessage (reads the table itself).
  void StartChoices(stLuaStackRef list);

  // ---- the scene ----
  CScriptHost host_;
  std::vector<std::string> startScripts_;
  std::unique_ptr<ADVDrawLayer> drawLayer_;
  bool finished_ = true;
  bool busy_ = false;
  int waitFrames_ = 0;
  std::string scenePath_;
  bool startRequested_ = false;
  bool advancePending_ = false;
  bool skipStopped_ = false;
  bool skipHeld_ = false;
  int choiceCount_ = 0;
  int selection_ = -1;
  int inputMode_ = MODE_MESSAGE;
  int modeBeforeHistory_ = MODE_MESSAGE;
  bool hidden_ = false;
  int cursorSound_ = 0;
  int decideSound_ = 0;
  int startFrameCount_ = 0;
  bool ready_ = false;
  // Where the start scripts and a scene script come from: the data folders here; tests load strings.
  virtual bool LoadStartScripts(const CScriptHost::Registrar& registerApi);
  virtual bool LoadScene(const std::string& path);
  void MessageInput(bool& flush, bool& advance);
  void ChoiceInput(bool& advance);
  void HistoryInput();
  void OpenHistory();
  bool Pressed(int button) const;
  // The draw layer, for script calls: a script error when there is none.
  ADVDrawLayer& ScriptDrawLayer();
  // A script error for a text longer than kMaxTextBytes; `what` names it.
  static void CheckTextSize(const char* what, size_t size);

  // ---- the cast ----
  // Loaded textures by normalised path (null for a failed load); they go back to the draw physical layer
  // with the cache.
  class CImageCache {
   public:
    explicit CImageCache(std::shared_ptr<IDrawPhysicalLayer> draw) : draw_(std::move(draw)) {}
    ~CImageCache();
    CImageCache(const CImageCache&) = delete;
    CImageCache& operator=(const CImageCache&) = delete;
    CTexture* Find(const std::string& path);
    size_t Size() const { return images_.size(); }

   private:
    std::shared_ptr<IDrawPhysicalLayer> draw_;
    std::unordered_map<std::string, CTexture*> images_;
  };
  // The names the script API puts in the Lua globals; no character may take one.
  static const std::vector<std::string>& ScriptApiGlobals();
  // The Lua global of the name is unset or already the name itself (raw access: no metamethods run).
  static bool IsCharaGlobalFree(lua_State* L, const std::string& name);
  // The position of the name's placement, or the "not on stage" script error.
  int PlacedPosition(const std::string& name) const;
  void CheckPosition(int position) const;
  // Stores the placement in place of whatever stands at its position.
  void StorePlacement(const stCharaPlacement& placement);
  DrawObjectPtr BuildFacePortrait(const std::shared_ptr<stNewFormatCharaGraphicData>& graphic, int face,
                                  const CADVPoint& point, bool mirror);

  CImageCache imageCache_{draw_};
  std::map<std::string, stCharaRecord> charas_;
  std::vector<stCharaPlacement> placements_;
  std::map<int, bool> mirrors_;
};
