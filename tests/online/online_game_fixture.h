// Shared by the online suites' in-process games: the world fresh, the real services registered
// (the window and device on SDL's offscreen driver, the platform, the data structures and the
// online layer) in a scratch save area. A suite frees its own game first, then calls TearDown,
// which empties the request list, the buffers and the data structures and lets the services go.
#pragma once

#include "engine/core/seams/data_services.h"
#include "engine/core/seams/online_registration.h"
#include "engine/core/seams/platform_services.h"
#include "engine/core/seams/render_services.h"
#include "engine/data/buffer.h"
#include "engine/data/ds_table.h"
#include "engine/online/request_list.h"
#include "tests/platform/save_area_fixture.h"
#include "tests/world/code_tables_fixture.h"

class OnlineGameTest : public CodeTablesTest {
 protected:
  void SetUp() override {
    CodeTablesTest::SetUp();
    ResetWorld();
    Render_RegisterServices();
    Platform_RegisterServices();
    Data_RegisterServices();
    Online_RegisterServices();
  }
  void TearDown() override {
    AsyncRequests_Reset();
    Buffer_FreeAll();
    DataStructures_Reset();
    OnlineServiceSlot().Set(nullptr);
    PlatformServiceSlot().Set(nullptr);
    DataServiceSlot().Set(nullptr);
    RenderServiceSlot().Set(nullptr);
    CodeTablesTest::TearDown();
  }
  ScratchSaveArea area_;
};
