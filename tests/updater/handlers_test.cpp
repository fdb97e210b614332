// The program's handlers for the download's events and the progress display.
#include <windows.h>

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/net/download.h"
#include "platform/runtime/ending.h"
#include "platform/runtime/runtime.h"
#include "tests/updater/finish_stand_in.h"
#include "tests/updater/fresh_globals.h"
#include "updater/globals.h"
#include "updater/handlers.h"
#include "updater/progress_display.h"

namespace {

TEST(ProgressDisplay, BarPositionIsTheRoundedShare) {
  struct Case {
    int32_t received;
    double size;
    int32_t position;
  };
  const Case cases[] = {
      {0, 0.0, 0},     // before the size event
      {5000, 0.0, 0},  // bytes already arrived, size not yet known
      {0, 1000.0, 0},
      {1000, 1000.0, 100},
      {1, 200.0, 1},  // 0.5 rounds up
      {1, 201.0, 0},
      {1, 3.0, 33},
      {2, 3.0, 67},
      {23, 40.0, 58},     // just under 57.5 in doubles
      {29, 200.0, 15},    // just under 14.5 in doubles
      {101, 100.0, 101},  // written unbounded; the bar holds it at 100
      {2147483647, 2147483647.0, 100},
  };
  for (const Case& c : cases)
    EXPECT_EQ(updater::bar_position_for(c.received, c.size), c.position)
        << c.received << " of " << c.size;
}

class DownloadEvents : public FreshGlobals {};

TEST_F(DownloadEvents, SizeEventStoresTheTotalSize) {
  updater::total_size.store(0.0);
  EXPECT_EQ(updater::on_download_event(net::event_total_size, 1, 250000, 0, 7), 0);
  EXPECT_EQ(updater::total_size.load(), 250000.0);
  EXPECT_EQ(updater::download_event_thunk(net::event_total_size, 1, 2147483647, 0, 7), 0);
  EXPECT_EQ(updater::total_size.load(), 2147483647.0);
}

TEST_F(DownloadEvents, OtherEventsChangeNothing) {
  updater::total_size.store(1234.0);
  for (int32_t code : {2, 5, 6, 7, 8, 9, 16, 17, 0, -1, 99}) {
    EXPECT_EQ(updater::download_event_thunk(code, 1, 555, 777, 7), 0) << code;
    EXPECT_EQ(updater::total_size.load(), 1234.0) << code;
  }
}

TEST_F(DownloadEvents, AnExistingTargetIsNeverDownloadedBeside) {
  // Giving up keeps a stale archive that could not be removed from ever
  // standing in for the download.
  EXPECT_EQ(updater::download_event_thunk(net::event_file_exists, 1, 100, 200, 7), 1);
}

TEST_F(DownloadEvents, ATaskEndThatLosesToTheProgramsEndOnlyRemovesTheArchive) {
  static char name[] = "vrnt.zip";
  updater::archive_name = name;
  char* dir = rt::ExeDirectory();
  const std::string archive = std::string(dir ? dir : "") + "\\vrnt.zip";
  rt::free_block(dir);
  std::ofstream(archive) << "a partial download";
  SetFileAttributesA(archive.c_str(), FILE_ATTRIBUTE_READONLY);
  // The program's end, or another sequence, has won: this end runs none. (An
  // earlier case in this process may have taken it already.)
  rt::begin_final_sequence();
  ASSERT_TRUE(rt::core::final_sequence_begun());

  EXPECT_EQ(updater::on_download_event(net::event_task_ended, 0, 4096, 0, 7), 0);
  EXPECT_EQ(finish_stand_in::runs.load(), 0);
  EXPECT_EQ(GetFileAttributesA(archive.c_str()), INVALID_FILE_ATTRIBUTES);
  SetFileAttributesA(archive.c_str(), FILE_ATTRIBUTE_NORMAL);
  DeleteFileA(archive.c_str());
}

}  // namespace
