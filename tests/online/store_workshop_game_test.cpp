// Workshop items end to end on the stand-in: create, update with every setter, submit and its
// progress; subscribe and unsubscribe with the folders whitelisted once; a legacy item's folder;
// details; queries with filters and pages, an unreadable result skipped; a download kept in the
// save area and the destinations that would leave it refused; and a second run that finds the
// subscriptions again.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "engine/data/ds_list.h"
#include "engine/host/store/store_workshop.h"
#include "engine/online/steam/steam_ugc.h"
#include "tests/online/store_fixture.h"

namespace store_workshop_game_test {

using namespace store_fixture;

Arg Texts(std::vector<Value> items) {
  Arg array(0);
  for (size_t i = 0; i < items.size(); ++i) {
    Value_SetArrayElement(&array.value, &items[i], int32_t(i));
    if (items[i].NeedsRelease()) Value_Free(&items[i]);
  }
  return array;
}
Value TextValue(const char* text) {
  Value v = Value::MakeUndefined();
  Value_SetString(&v, text);
  return v;
}
int64_t Int64Of(const Value& v) { return v.Is(ValueKind::Int64) ? v.i64 : -999; }

struct Seen {
  std::string type;
  std::vector<std::string> keys;
  std::map<std::string, std::string> values;
  std::vector<std::map<std::string, std::string>> results;  // of "results_list"
};

class StoreWorkshopGameTest : public StoreGameTest {
 protected:
  void SetUp() override {
    StoreGameTest::SetUp();
    user_.Set("tester");
    Script().steamEvent = [this](CInstance*, int32_t map) {
      Seen seen;
      const SteamEventMap built = TakeBuilt(map);
      seen.keys = Keys(built);
      seen.type = MapText(map, "event_type");
      for (const SteamEventField& f : built) {
        if (f.kind != SteamEventField::Kind::MapList) {
          seen.values[f.key] = MapText(map, f.key.c_str());
          continue;
        }
        for (const SteamEventMap& each : f.maps) {
          std::map<std::string, std::string> fields;
          for (const SteamEventField& g : each)
            fields[g.key] = g.kind == SteamEventField::Kind::Text    ? g.text
                            : g.kind == SteamEventField::Kind::Int64 ? "int64:" + std::to_string(g.int64)
                                                                     : std::to_string(int64_t(g.real));
          seen.results.push_back(fields);
        }
        Value list = Value::MakeUndefined();
        seen.values[f.key] = DsMapFindValue(map, f.key.c_str(), &list) ? "list" : "<none>";
      }
      events_.push_back(seen);
    };
  }
  const Seen* Last(const std::string& type) const {
    for (auto it = events_.rbegin(); it != events_.rend(); ++it)
      if (it->type == type) return &*it;
    return nullptr;
  }
  size_t CountOf(const std::string& type) const {
    size_t n = 0;
    for (const Seen& e : events_) n += e.type == type ? 1 : 0;
    return n;
  }
  // A new item of this game's, by its create event's id.
  int64_t CreateItem() {
    Num("steam_ugc_create_item", {480, 0});
    Frames(1);
    const Seen* created = Last("ugc_create_item");
    if (!created || created->values.at("result") != "1") return -1;
    return std::stoll(created->values.at("published_file_id").substr(6));
  }
  EnvVar user_{"USER"};
  std::vector<Seen> events_;
};

TEST_F(StoreWorkshopGameTest, ItemsAreCreatedUpdatedSubscribedInstalledAndQueried) {
  ASSERT_TRUE(Start(480, true)) << Console();
  Frames(1);

  const double createId = Num("steam_ugc_create_item", {480, 0});
  Frames(1);
  const Seen* created = Last("ugc_create_item");
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(created->keys, (std::vector<std::string>{"event_type", "id", "result", "legal_agreement_required",
                                                     "published_file_id"}));
  EXPECT_EQ(created->values.at("id"), std::to_string(int(createId)));
  EXPECT_EQ(created->values.at("result"), "1");
  EXPECT_EQ(created->values.at("published_file_id"), "int64:1");

  // Every setter, the refusals first.
  Value handleValue = Call("steam_ugc_start_item_update", {480, Arg::Int64(1)});
  const Arg handle = Arg::Int64(Int64Of(handleValue));
  EXPECT_GT(Int64Of(handleValue), 0);
  EXPECT_EQ(Num("steam_ugc_set_item_title", {handle, "Bridge map"}), 1);
  EXPECT_EQ(Num("steam_ugc_set_item_title", {handle, std::string(129, 't').c_str()}), 0);
  EXPECT_EQ(Num("steam_ugc_set_item_description", {handle, "Two rivers"}), 1);
  EXPECT_EQ(Num("steam_ugc_set_item_visibility", {handle, 0}), 1);
  EXPECT_EQ(Num("steam_ugc_set_item_visibility", {handle, 9}), 0);
  EXPECT_EQ(Num("steam_ugc_set_item_tags", {handle, Texts({Value::MakeReal(1), Value::MakeReal(2)})}), 0);
  EXPECT_EQ(Num("steam_ugc_set_item_tags", {handle, Texts({TextValue("maps"), Value::MakeReal(3), TextValue("hard")})}),
            1);
  EXPECT_EQ(Num("steam_ugc_set_item_content", {handle, "nomod"}), 0);
  EXPECT_TRUE(Printed("ERROR:failed to find content directory nomod\n"));
  EXPECT_EQ(Num("steam_ugc_set_item_preview", {handle, "nopreview.png"}), 0);
  EXPECT_TRUE(Printed("ERROR:failed to find preview file nopreview.png\n"));
  WriteSaveFile("mod/map.txt", "MAP");
  WriteSaveFile("mod/sub/extra.txt", "EXTRA!");
  WriteSaveFile("preview.png", "PNG");
  EXPECT_EQ(Num("steam_ugc_set_item_content", {handle, "mod"}), 1);
  EXPECT_TRUE(Printed("Found content directory: " + area_.Root() + "mod\nSetItemContent result=1\n"));
  EXPECT_EQ(Num("steam_ugc_set_item_preview", {handle, "preview.png"}), 1);
  EXPECT_TRUE(Printed("found preview file: " + area_.Root() + "preview.png\nSetItemPreview result=1\n"));
  const int32_t progress = DsMapCreate();
  EXPECT_EQ(Num("steam_ugc_get_item_update_progress", {handle, progress}), 1);
  EXPECT_EQ(MapText(progress, "status_string"), "PreparingConfig");
  EXPECT_EQ(Num("steam_ugc_get_item_update_progress", {handle, -1}), 1);
  const double submitId = Num("steam_ugc_submit_item_update", {handle, "first"});
  Frames(1);
  const Seen* updated = Last("ugc_update_item");
  ASSERT_NE(updated, nullptr);
  EXPECT_EQ(updated->keys, (std::vector<std::string>{"event_type", "id", "result", "legal_agreement_required"}));
  EXPECT_EQ(updated->values.at("id"), std::to_string(int(submitId)));
  EXPECT_EQ(updated->values.at("result"), "1");
  EXPECT_EQ(Num("steam_ugc_get_item_update_progress", {handle, progress}), 1);
  EXPECT_EQ(MapText(progress, "status_code"), "0");
  EXPECT_EQ(MapText(progress, "bytes_total"), "9");
  EXPECT_EQ(SaveFile("store/workshop/1/content/sub/extra.txt"), "EXTRA!");
  EXPECT_EQ(SaveFile("store/workshop/1/preview.png"), "PNG");

  // Subscribing installs it: its folder joins the whitelist once.
  const int32_t list = DsListCreate();
  EXPECT_EQ(Num("steam_ugc_get_subscribed_items", {-1}), 0);
  EXPECT_EQ(Num("steam_ugc_get_subscribed_items", {list}), 0);
  const double subscribeId = Num("steam_ugc_subscribe_item", {Arg::Int64(1)});
  Frames(1);
  const Seen* subscribed = Last("ugc_subscribe_item");
  ASSERT_NE(subscribed, nullptr);
  EXPECT_EQ(subscribed->keys, (std::vector<std::string>{"event_type", "id", "result", "published_file_id"}));
  EXPECT_EQ(subscribed->values.at("id"), std::to_string(int(subscribeId)));
  EXPECT_EQ(CountOf("ugc_item_subscribed"), 1u);
  EXPECT_EQ(CountOf("ugc_item_installed"), 1u);
  EXPECT_EQ(Last("ugc_item_installed")->keys, (std::vector<std::string>{"event_type", "published_file_id"}));
  EXPECT_TRUE(Printed("Steam UGC - an item was subscribed (1)\n"));
  EXPECT_TRUE(Printed("SteamUGC - an item was installed (1)\n"));
  EXPECT_EQ(Num("steam_ugc_num_subscribed_items"), 1);
  EXPECT_EQ(Num("steam_ugc_get_subscribed_items", {list}), 1);
  const int32_t info = DsMapCreate();
  EXPECT_EQ(Num("steam_ugc_get_item_install_info", {Arg::Int64(1), info}), 1);
  EXPECT_EQ(MapText(info, "folder"), area_.Root() + "store/workshop/1/content");
  EXPECT_EQ(MapText(info, "legacy_item"), "0");
  EXPECT_EQ(MapText(info, "size_on_disk"), "9");
  EXPECT_EQ(Count("Adding Workshop Item to whitelist: " + area_.Root() + "store/workshop/1/content\n"), 1u);
  // The folder counts as a folder: a name that only begins the same is not in it.
  const std::string folder = area_.Root() + "store/workshop/1/content";
  EXPECT_TRUE(PlatformService().SaveWhitelist_HasPrefix((folder + "/map.txt").c_str()));
  EXPECT_FALSE(PlatformService().SaveWhitelist_HasPrefix((folder + "2/map.txt").c_str()));
  EXPECT_EQ(Num("steam_ugc_get_item_update_info", {Arg::Int64(1), info}), 1);
  EXPECT_EQ(MapText(info, "needs_update"), "0");
  EXPECT_EQ(MapText(info, "bytes_total"), "9");
  EXPECT_EQ(Num("steam_ugc_get_item_install_info", {Arg::Int64(77), info}), 0);
  EXPECT_EQ(MapText(info, "folder"), "<none>") << "the map is cleared";

  // Details in their order.
  const double detailsId = Num("steam_ugc_request_item_details", {Arg::Int64(1), 0});
  Frames(1);
  const Seen* details = Last("ugc_item_details");
  ASSERT_NE(details, nullptr);
  EXPECT_EQ(details->keys,
            (std::vector<std::string>{"event_type", "id", "result", "cached_data", "published_file_id", "result",
                                      "file_type", "creator_app_id", "consumer_app_id", "title", "description",
                                      "steam_id_owner", "time_created", "time_updated", "time_added_to_user_list",
                                      "visibility", "banned", "accepted_for_use", "tags_truncated", "tags",
                                      "handle_file", "handle_preview_file", "filename", "file_size",
                                      "preview_file_size", "url", "votes_up", "votes_down", "score", "num_children",
                                      "account_id_owner"}));
  EXPECT_EQ(details->values.at("id"), std::to_string(int(detailsId)));
  EXPECT_EQ(details->values.at("title"), "Bridge map");
  EXPECT_EQ(details->values.at("tags"), "maps,hard");
  EXPECT_EQ(details->values.at("account_id_owner"), "1");

  // Queries: a second item without the tag, a third whose metadata is damaged.
  ASSERT_EQ(CreateItem(), 2);
  ASSERT_EQ(CreateItem(), 3);
  WriteSaveFile("store/workshop/3/item.txt", "store-item\t1\ntitle\t" + std::string(300, 'x') + "\n");
  Value query = Call("steam_ugc_create_query_all", {0, 0, 1});
  const Arg all = Arg::Int64(Int64Of(query));
  const double queryId = Num("steam_ugc_send_query", {all});
  Frames(1);
  const Seen* found = Last("ugc_query");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->keys, (std::vector<std::string>{"event_type", "id", "result", "num_results", "total_matching",
                                                   "ugc_query_handle", "cached_data", "results_list"}));
  EXPECT_EQ(found->values.at("id"), std::to_string(int(queryId)));
  EXPECT_EQ(found->values.at("num_results"), "3");
  ASSERT_EQ(found->results.size(), 2u) << "the damaged item is skipped";
  EXPECT_EQ(found->results[0].at("title"), "Bridge map");
  EXPECT_TRUE(Printed("Store: refused store/workshop/3/item.txt"));

  Value tagged = Call("steam_ugc_create_query_user", {0, 0, 0, 1});
  const Arg mine = Arg::Int64(Int64Of(tagged));
  EXPECT_EQ(Num("steam_ugc_query_add_required_tag", {mine, "maps"}), 1);
  EXPECT_EQ(Num("steam_ugc_query_add_required_tag", {mine, "bad,tag"}), 0);
  EXPECT_EQ(Num("steam_ugc_query_set_search_text", {mine, "BRIDGE"}), 1);
  Num("steam_ugc_send_query", {mine});
  Frames(1);
  EXPECT_EQ(Last("ugc_query")->values.at("num_results"), "1");
  Value empty = Call("steam_ugc_create_query_user", {0, 0, 0, 1});
  const Arg none = Arg::Int64(Int64Of(empty));
  EXPECT_EQ(Num("steam_ugc_query_add_excluded_tag", {none, "maps"}), 1);
  EXPECT_EQ(Num("steam_ugc_query_set_search_text", {none, "bridge"}), 1);
  Num("steam_ugc_send_query", {none});
  Frames(1);
  EXPECT_EQ(Last("ugc_query")->values.at("num_results"), "0");
  EXPECT_EQ(Last("ugc_query")->values.count("results_list"), 0u) << "no results, no list";

  // Content from inside the workshop folder is refused: it would go while it is copied.
  Value again = Call("steam_ugc_start_item_update", {480, Arg::Int64(1)});
  const Arg inside = Arg::Int64(Int64Of(again));
  EXPECT_EQ(Num("steam_ugc_set_item_content", {inside, "store/workshop/1/content"}), 1);
  Num("steam_ugc_submit_item_update", {inside, "again"});
  Frames(1);
  EXPECT_EQ(Last("ugc_update_item")->values.at("result"), "8");
  EXPECT_EQ(SaveFile("store/workshop/1/content/sub/extra.txt"), "EXTRA!");

  // Unsubscribing.
  Num("steam_ugc_unsubscribe_item", {Arg::Int64(1)});
  Frames(1);
  EXPECT_EQ(Last("ugc_unsubscribe_item")->values.at("result"), "1");
  EXPECT_EQ(CountOf("ugc_item_unsubscribed"), 1u);
  EXPECT_EQ(Num("steam_ugc_num_subscribed_items"), 0);
}

TEST_F(StoreWorkshopGameTest, PagesHoldFiftyResults) {
  for (int i = 1; i <= 52; ++i)
    WriteSaveFile("store/workshop/" + std::to_string(i) + "/item.txt",
                  "store-item\t1\ntitle\titem " + std::to_string(i) + "\napp\t480\nowner\t" +
                      std::to_string(kStoreLocalUserId) + "\n");
  ASSERT_TRUE(Start(480, true)) << Console();
  Frames(1);
  for (double page : {1.0, 2.0, 3.0}) {
    Value q = Call("steam_ugc_create_query_all", {0, 0, page});
    Num("steam_ugc_send_query", {Arg::Int64(Int64Of(q))});
    Frames(1);
    const Seen* found = Last("ugc_query");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->values.at("total_matching"), "52");
    EXPECT_EQ(found->values.at("num_results"), page == 1 ? "50" : page == 2 ? "2" : "0") << page;
  }
  Value q = Call("steam_ugc_create_query_all", {0, 0, 1});
  EXPECT_EQ(Num("steam_ugc_query_set_return_total_only", {Arg::Int64(Int64Of(q)), 1}), 1);
  Num("steam_ugc_send_query", {Arg::Int64(Int64Of(q))});
  Frames(1);
  EXPECT_EQ(Last("ugc_query")->values.at("num_results"), "0");
  EXPECT_EQ(Last("ugc_query")->values.at("total_matching"), "52");
}

TEST_F(StoreWorkshopGameTest, ALegacyItemDownloadsIntoTheSaveAreaAndEscapingDestinationsAreRefused) {
  ASSERT_TRUE(Start(480, true)) << Console();
  Frames(1);
  ASSERT_EQ(Num("steam_file_write", {"levels/level.dat", "LEVEL-BYTES", 11}), 1);
  ASSERT_EQ(Num("steam_publish_workshop_file", {"levels/level.dat", "", "Legacy", "old way"}), 1);
  Frames(2);
  ASSERT_TRUE(Printed("workshop publish success\n")) << Console();
  Num("steam_ugc_subscribe_item", {Arg::Int64(1)});
  Frames(1);
  const int32_t info = DsMapCreate();
  ASSERT_EQ(Num("steam_ugc_get_item_install_info", {Arg::Int64(1), info}), 1);
  EXPECT_EQ(MapText(info, "legacy_item"), "1");
  EXPECT_EQ(MapText(info, "folder"), area_.Root() + "store/workshop/1/content/levels/level.dat");
  ASSERT_EQ(Num("steam_ugc_get_item_install_info", {Arg::Int64(1), info}), 1);
  // The folder of the file, once for the installed notice and both calls together.
  EXPECT_EQ(Count("Adding Workshop Item to whitelist: " + area_.Root() + "store/workshop/1/content/levels\n"), 1u)
      << Console();

  Num("steam_ugc_request_item_details", {Arg::Int64(1), 0});
  Frames(1);
  const Seen* details = Last("ugc_item_details");
  ASSERT_NE(details, nullptr);
  const std::string file = details->values.at("handle_file");
  ASSERT_EQ(file.rfind("int64:", 0), 0u) << file;
  const Arg content = Arg::Int64(std::stoll(file.substr(6)));

  std::filesystem::create_directories(area_.Top() + "/work");
  std::filesystem::create_symlink(area_.Top() + "/work", area_.Root() + "outside");
  for (const char* bad : {"../escape.dat", "/tmp/escape.dat", "a/../../escape.dat", "outside/escape.dat", ""}) {
    EXPECT_EQ(Num("steam_ugc_download", {content, bad}), -1) << bad;
  }
  EXPECT_FALSE(std::filesystem::exists(area_.Top() + "/work/escape.dat"));
  EXPECT_TRUE(Printed("steam_ugc_download: refused destination ../escape.dat"));

  const double downloadId = Num("steam_ugc_download", {content, "downloads/level.dat"});
  Frames(1);
  const Seen* download = Last("ugc_download");
  ASSERT_NE(download, nullptr);
  EXPECT_EQ(download->keys,
            (std::vector<std::string>{"event_type", "id", "result", "original_filename", "dest_filename", "ugc_handle"}));
  EXPECT_EQ(download->values.at("id"), std::to_string(int(downloadId)));
  EXPECT_EQ(download->values.at("result"), "1");
  EXPECT_EQ(download->values.at("dest_filename"), "downloads/level.dat");
  EXPECT_EQ(SaveFile("downloads/level.dat"), "LEVEL-BYTES");

  // An unknown handle still answers, with the client's result.
  Num("steam_ugc_download", {Arg::Int64(12345), "downloads/none.dat"});
  Frames(1);
  EXPECT_EQ(Last("ugc_download")->values.at("result"), "9");

  // The second run finds the subscription and whitelists its folder at start.
  ASSERT_TRUE(Restart(480, true)) << Console();
  EXPECT_TRUE(Printed("Found 1 subscribed items\n"));
  EXPECT_EQ(Num("steam_ugc_num_subscribed_items"), 1);
}

TEST_F(StoreWorkshopGameTest, AnAnswerWithAnIoFailureStillPostsItsEventWithResultZero) {
  ASSERT_TRUE(Start(480, true)) << Console();
  Frames(1);
  StoreStandIn_FailCalls(3);
  Num("steam_ugc_create_item", {480, 0});
  Num("steam_ugc_subscribe_item", {Arg::Int64(5)});
  Value q = Call("steam_ugc_create_query_all", {0, 0, 1});
  Num("steam_ugc_send_query", {Arg::Int64(Int64Of(q))});
  Frames(1);
  for (const char* type : {"ugc_create_item", "ugc_subscribe_item", "ugc_query"}) {
    const Seen* e = Last(type);
    ASSERT_NE(e, nullptr) << type;
    EXPECT_EQ(e->values.at("result"), "0") << type;
  }
  EXPECT_EQ(Last("ugc_query")->values.count("results_list"), 0u);
}

TEST_F(StoreWorkshopGameTest, DamagedWorkshopFilesAreRefused) {
  struct Case {
    std::string text;
    bool ok;
  };
  const Case items[] = {
      {"store-item\t1\ntitle\tfine\ntags\ta,b\nvisibility\t2\n", true},
      {"store-item\t2\n", false},
      {"store-item\t1\ntitle\t" + std::string(kStoreMaxTitleBytes + 1, 't') + "\n", false},
      {"store-item\t1\ntags\ta,,b\n", false},
      {"store-item\t1\nvisibility\t4\n", false},
      {"store-item\t1\nowner\t-1\n", false},
      {"store-item\t1\ntitle\ta\ntitle\tb\n", false},
      {"store-item\t1\ncolour\tred\n", false},
      {"store-item\t1\ntitle\ta\\q\n", false},
  };
  for (const Case& c : items) {
    StoreItem item;
    std::string error;
    EXPECT_EQ(StoreWorkshop_ReadItem(c.text.data(), c.text.size(), &item, &error), c.ok) << c.text.substr(0, 60);
  }
  std::string many = "store-subscribed\t1\n";
  for (size_t i = 1; i <= kStoreMaxSubscriptions + 1; ++i) many += std::to_string(i) + "\t0\n";
  const Case lists[] = {{"store-subscribed\t1\n5\t0\n6\t1\n", true},
                        {"store-subscribed\t1\n5\t0\n5\t1\n", false},
                        {"store-subscribed\t1\n0\t0\n", false},
                        {"store-subscribed\t1\nx\t0\n", false},
                        {many, false}};
  for (const Case& c : lists) {
    std::vector<StoreSubscription> out;
    std::string error;
    EXPECT_EQ(StoreWorkshop_ReadSubscribed(c.text.data(), c.text.size(), &out, &error), c.ok) << c.text.substr(0, 60);
  }
  // A damaged list at start is refused, kept aside, and the game starts with none.
  WriteSaveFile("store/workshop/subscribed.txt", "store-subscribed\t1\nnot a number\t0\n");
  ASSERT_TRUE(Start(480, true)) << Console();
  EXPECT_TRUE(Printed("Store: refused store/workshop/subscribed.txt"));
  EXPECT_EQ(SaveFile("store/workshop/subscribed.txt.damaged"), "store-subscribed\t1\nnot a number\t0\n");
  EXPECT_EQ(Num("steam_ugc_num_subscribed_items"), 0);
}

}  // namespace store_workshop_game_test
