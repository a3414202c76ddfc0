#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

// The icon list file's reading, apart from the loading of the icons.
constexpr char kIconFolder[] = "BasicData/";

// The number of "iconNNNN...": up to `count` digits from the fifth character on.
int IconNumberAt(const std::string& name, size_t count);
// "icon" + count characters + ".png", letters in any case.
bool MatchesIconName(const std::string& name, size_t count);
// The names of "BasicData/EncodedIconList.xxxxx", one a line, each with the
// number of its four digits, in the folder.
std::vector<std::pair<std::string, int>> ListedIcons(const std::string& list);
