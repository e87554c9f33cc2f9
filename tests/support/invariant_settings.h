// Tests that read or print numbers and dates run with the US conventions,
// whatever the machine's regional settings are.
#pragma once

#include <gtest/gtest.h>

#include "rtl/format_settings.h"

namespace qob::testing {

class InvariantSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FSaved = FormatSettings();
    FormatSettings() = TFormatSettings::Invariant();
  }
  void TearDown() override { FormatSettings() = FSaved; }

 private:
  TFormatSettings FSaved;
};

}  // namespace qob::testing
