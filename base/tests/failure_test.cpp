#include "base/failure.h"

#include <stdexcept>

#include <gtest/gtest.h>

namespace {

struct NotAnException {};

TEST(DescribeFailure, NamesTheTypeAndMessageOrTheTypeAlone) {
  EXPECT_EQ(base::describe_failure(nullptr), "no failure");
  EXPECT_EQ(base::describe_failure(std::make_exception_ptr(std::runtime_error("port busy"))),
            "std::runtime_error: port busy");
  EXPECT_EQ(base::describe_failure(std::make_exception_ptr(NotAnException{})), "(anonymous namespace)::NotAnException");
  EXPECT_EQ(base::describe_failure(std::make_exception_ptr(42)), "int");
}

TEST(FailureType, NamesTheTypeWithoutTheMessage) {
  EXPECT_EQ(base::failure_type(std::make_exception_ptr(std::runtime_error("patient name"))), "std::runtime_error");
  EXPECT_EQ(base::failure_type(std::make_exception_ptr(NotAnException{})), "(anonymous namespace)::NotAnException");
  EXPECT_EQ(base::failure_type(nullptr), "no failure");
}

TEST(FailureMessage, GivesTheMessageAloneOrAPlaceholder) {
  EXPECT_EQ(base::failure_message(std::make_exception_ptr(std::runtime_error("port busy"))), "port busy");
  EXPECT_EQ(base::failure_message(std::make_exception_ptr(NotAnException{})), "unknown error");
  EXPECT_EQ(base::failure_message(nullptr), "unknown error");
}

}  // namespace
