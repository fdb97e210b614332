// A fixture for the cases that read or write the program's globals: each case
// starts as the program does, whatever ran before it in this process.
#pragma once

#include <gtest/gtest.h>

#include "tests/updater/finish_stand_in.h"
#include "updater/globals.h"

class FreshGlobals : public ::testing::Test {
 protected:
  void SetUp() override {
    // An earlier case's record and download object are left as they are: a
    // task it started may still read them.
    updater::archive_name = nullptr;
    updater::task_record = nullptr;
    updater::download_object = nullptr;
    updater::total_size.store(0.0);
    finish_stand_in::runs.store(0);
  }
};
