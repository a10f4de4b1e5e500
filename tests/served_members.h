// Members served from memory through the pack's own file service
// (packUseMembers): tests that have a member's bytes but no archive load them
// as the demo does, with the service's name folding, its capacity check and
// its "unpack file: " log lines.
#pragma once
#include <stdint.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "core/core.h"
#include "pack/pack.h"
#include "test_support.h"

inline std::map<std::string, std::vector<uint8_t>>& servedMembers() {
  static std::map<std::string, std::vector<uint8_t>> members;
  return members;
}

// Makes the members in servedMembers() the pack and starts the file service
// in interfaces.file. Called again after every change to the list.
inline void serveMembers() {
  std::vector<packMembert> table;
  for (const auto& m : servedMembers())
    table.push_back({m.first.c_str(), m.second.data(), uint32_t(m.second.size())});
  packUseMembers(table.data(), int32_t(table.size()));
  interfaces.file = getFileInterface();
  interfaces.file->init(nullptr);
}

// Replaces the whole list.
inline void serveMembers(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& members) {
  servedMembers().clear();
  for (const auto& m : members) servedMembers().insert(m);
  serveMembers();
}

// Adds one member, or replaces the one of that name.
inline void serveMember(const std::string& name, const std::vector<uint8_t>& bytes) {
  servedMembers()[name] = bytes;
  serveMembers();
}

// The member paths the file service was asked for, as its log lines name them.
inline std::vector<std::string>& memberRequests() {
  static std::vector<std::string> paths;
  return paths;
}

// A log capture for tests that read what the engine logs besides loading:
// the file service's lines ("unpack file: ", the path, "\n") go to
// memberRequests(), everything else to logLines().
inline void captureLogButLoads(const char* text) {
  static int inLoadLine;  // pieces of an "unpack file: " line still to come
  if (inLoadLine == 2) {
    memberRequests().push_back(text);
    inLoadLine = 1;
  } else if (inLoadLine == 1 && !strcmp(text, "\n")) {
    inLoadLine = 0;
  } else if (!strcmp(text, "unpack file: ")) {
    inLoadLine = 2;
  } else {
    inLoadLine = 0;
    captureLog(text);
  }
}
