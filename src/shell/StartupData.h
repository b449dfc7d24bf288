#pragma once
// The files the title cannot do without. Without them the game would start on a blank screen and end with
// exit 0, so the start checks them first and names the first one it cannot read, and why.
#include <string>
#include <vector>

// Data names as VeskFile finds them (fonts, the title's and the key configuration's pictures, the wipe).
const std::vector<const char*>& TitleDataFiles();

// True when VeskFile can read every title file. Else false, with one English sentence in `problem` that
// names the file, the program folder, where it was looked for, and each archive that was refused.
bool CheckTitleData(std::string* problem);
