#pragma once
// The files the start-up stand-ins serve, by UTF-8 path; a driver fills them.
#include <map>
#include <string>

extern std::map<std::string, std::string> Fuzz_Files;
