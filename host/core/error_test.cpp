/*
 * Checks error texts and codes, and the early return of VORN_TRY through two small chained
 * functions.
 */
#include "core/error.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

Result<int> half(int value) {
  if (value % 2 != 0) return fail("test.odd");
  return value / 2;
}

Result<int> quarter(int value) {
  // For 6 this step yields 3 and the second half() fails; for 3 it fails here and the second is
  // not reached. 8 passes both and gives 2.
  const int halved = VORN_TRY(half(value));
  return VORN_TRY(half(halved));
}

TEST(ErrorTest, DetailsCarryTheIoErrorKindAndTheCodeStaysSeparable) {
  const Error busy =
      fail("lecture.busy", std::make_error_code(std::errc::permission_denied)).error();
  EXPECT_EQ(busy.text(), "lecture.busy: permission denied");
  EXPECT_EQ(busy.code(), "lecture.busy");
  EXPECT_EQ(fail("vault.create_failed", std::make_error_code(std::errc::no_such_file_or_directory))
                .error()
                .text(),
            "vault.create_failed: entity not found");
  EXPECT_EQ(Error("lecture.bad_path").code(), "lecture.bad_path");
}

TEST(ErrorTest, TryPropagatesTheFirstFailure) {
  EXPECT_EQ(quarter(8), 2);
  EXPECT_EQ(quarter(6).error().text(), "test.odd");
  EXPECT_EQ(quarter(3).error().text(), "test.odd");
}

}  // namespace
}  // namespace vorn
