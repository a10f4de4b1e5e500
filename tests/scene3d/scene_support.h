// Test support for the scene loader: a file table that serves members from
// memory into the static heap's temparea, as the pack's file service does,
// and a fixture that opens the static heap around each test.
#pragma once
#include <gtest/gtest.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "core/core.h"
#include "scene3d/scene3d.h"

inline std::map<std::string, std::vector<uint8_t>>& members() {
  static std::map<std::string, std::vector<uint8_t>> files;
  return files;
}

inline unsigned fakeLoadFileToTemp(const char* name) {
  auto found = members().find(name);
  if (found == members().end() || found->second.size() > TEMP_SIZE) return 0;
  memcpy(interfaces.mem->temparea, found->second.data(), found->second.size());
  return unsigned(found->second.size());
}

inline const file_Interface* fakeFiles() {
  static const file_Interface table = {nullptr, nullptr, fakeLoadFileToTemp, nullptr};
  return &table;
}

class SceneLoading : public ::testing::Test {
 protected:
  void SetUp() override {
    interfaces.log = getLogInterface();
    interfaces.mem = getMemInterface();
    interfaces.file = fakeFiles();
    interfaces.loader = getLoaderInterface();
    interfaces.mem->init(8 << 20);
    members().clear();
  }
  void TearDown() override { interfaces.mem->close(); }

  scenet* load(const std::string& name, const std::vector<uint8_t>& bytes) {
    members()[name] = bytes;
    return interfaces.loader->loadScene(name.c_str());
  }
};
