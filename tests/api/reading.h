#pragma once

#include "api/json.h"
#include "api/record.h"

#include <gtest/gtest.h>

#include <string>

// Reading a record from JSON text in tests: the error text of a failed read, or the record.

template <class T>
std::string failure(const std::string& json) {
    const auto read = api::read<T>(api::Json::parse(json));
    return read ? "(read)" : read.error().text;
}

template <class T>
T reads(const std::string& json) {
    const auto read = api::read<T>(api::Json::parse(json));
    EXPECT_TRUE(read) << json << ": " << (read ? "" : read.error().text);
    return read ? *read : T{};
}
