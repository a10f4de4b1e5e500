// Test support for the scene loader: a fixture that opens the static heap
// around each test and serves members from memory through the pack's file
// service.
#pragma once
#include <gtest/gtest.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "core/core.h"
#include "scene3d/scene3d.h"
#include "served_members.h"

class SceneLoading : public ::testing::Test {
 protected:
  void SetUp() override {
    interfaces.log = getLogInterface();
    interfaces.mem = getMemInterface();
    interfaces.loader = getLoaderInterface();
    interfaces.mem->init(8 << 20);
    serveMembers({});
  }
  void TearDown() override { interfaces.mem->close(); }

  scenet* load(const std::string& name, const std::vector<uint8_t>& bytes) {
    serveMember(name, bytes);
    return interfaces.loader->loadScene(name.c_str());
  }
};
