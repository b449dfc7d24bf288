#pragma once
// The player's network choices that outlive a run, in "NetSetting.ini" of the save folder, section
// [Setting]. Every call opens the file anew; nothing is cached. The file holds the room password, so it
// is written readable by its owner only (0600) and its values are never logged.
//
// A file that cannot be read yields the defaults; while its last read failed (EIO, EACCES) writes are
// refused with that error, since rewriting it would push out the keys that could not be read.
#include <cstdint>
#include <string>
#include <string_view>

constexpr uint16_t kDefaultNetPort = 10000;
constexpr size_t kNetSettingTextMax = 99;  // longer stored texts are read as their first 99 characters

std::string NetSettingPath();

// "Port": 10000 when absent or empty; a negative value or one of 65536 or more reads as 65535.
uint16_t ReadNetSettingPort();
// Writes the decimal digits. 0 or the errno of the failing step.
int WriteNetSettingPort(uint16_t port);

// "UserName": "デフォルト" when absent.
std::u16string ReadNetSettingUserName();
int WriteNetSettingUserName(std::u16string_view name);

// The host screen's last room: empty when absent.
std::u16string ReadNetSettingRoomName();
int WriteNetSettingRoomName(std::u16string_view text);
std::u16string ReadNetSettingRoomComment();
int WriteNetSettingRoomComment(std::u16string_view text);
std::u16string ReadNetSettingRoomPass();
int WriteNetSettingRoomPass(std::u16string_view text);
