#include "talk/BasicADVLayer.h"

void BasicADVLayer::RegisterChara(const std::string&, const std::string&, const std::string&) {}
void BasicADVLayer::ActivateChara(const std::string&, std::optional<int>, std::optional<int>) {}
void BasicADVLayer::InactivateChara(const std::string&, std::optional<int>, std::optional<int>, bool) {}
void BasicADVLayer::RemoveChara(const std::string&) {}
void BasicADVLayer::RemoveAllCharas() {}
void BasicADVLayer::ShowSpeakerMessage(const std::string&, const std::string&, int, std::optional<int>) {}
void BasicADVLayer::ShowNarration(const std::string&, std::optional<int>) {}
void BasicADVLayer::SetMirror(int position, bool flag) { mirrors_[position] = flag; }
bool BasicADVLayer::GetMirror(int position) { return mirrors_[position]; }
CTexture* BasicADVLayer::FindImage(const std::string&) { return nullptr; }
DrawObjectPtr BasicADVLayer::BuildPortrait(int, const CADVPoint&, bool) { return nullptr; }
const stCharaRecord* BasicADVLayer::FindChara(const std::string&) const { return nullptr; }
const stCharaRecord* BasicADVLayer::FindCharaAt(int) const { return nullptr; }
const stCharaPlacement* BasicADVLayer::FindPlacement(const std::string&) const { return nullptr; }
const stCharaPlacement* BasicADVLayer::FindPlacementAt(int) const { return nullptr; }
const stCharaPlacement* BasicADVLayer::FindActivePlacement() const { return nullptr; }
