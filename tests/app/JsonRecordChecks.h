// Shared checks for the stored forms of value records: round trips, written key sets, and what
// removing or nulling each key does.
#pragma once

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <set>
#include <string>

namespace kbtest {

inline std::set<std::string> keysOf(const nlohmann::json& object) {
    std::set<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it)
        keys.insert(it.key());
    return keys;
}

// Writes the record, passes it through JSON text and reads it back.
template <class T> std::optional<T> throughText(const T& record) {
    return T::fromJson(nlohmann::json::parse(toJson(record).dump()));
}

// `full` must hold every optional field. Checks: it writes exactly required + optional keys and
// reads back equal; a missing or null required key fails the record; a missing or null optional key
// reads back absent and the rest of the record unchanged; an unknown key is ignored.
template <class T>
void checkKeyRules(const T& full, const std::set<std::string>& required,
                   const std::set<std::string>& optional) {
    const nlohmann::json written = nlohmann::json::parse(toJson(full).dump());
    std::set<std::string> all = required;
    all.insert(optional.begin(), optional.end());
    EXPECT_EQ(keysOf(written), all);

    const auto back = T::fromJson(written);
    ASSERT_TRUE(back.has_value());
    EXPECT_TRUE(*back == full);

    auto withExtra = written;
    withExtra["someFutureKey"] = {{"nested", 1}};
    const auto extra = T::fromJson(withExtra);
    ASSERT_TRUE(extra.has_value());
    EXPECT_TRUE(*extra == full);

    for (const auto& key : all) {
        auto missing = written;
        missing.erase(key);
        auto nulled = written;
        nulled[key] = nullptr;
        const bool isRequired = required.count(key) > 0;
        for (const auto& doc : {missing, nulled}) {
            const auto result = T::fromJson(doc);
            if (isRequired) {
                EXPECT_FALSE(result.has_value()) << "required key " << key << " in " << doc.dump();
            } else {
                ASSERT_TRUE(result.has_value()) << "optional key " << key;
                EXPECT_FALSE(keysOf(toJson(*result)).count(key)) << "optional key " << key << " not absent";
                EXPECT_TRUE(toJson(*result) == missing) << "optional key " << key;
            }
        }
    }

    EXPECT_FALSE(T::fromJson(nlohmann::json::array()).has_value());
    EXPECT_FALSE(T::fromJson(nlohmann::json("text")).has_value());
}

// Replaces one key's value and expects the record to fail.
template <class T>
void expectRejects(const T& record, const std::string& key, const nlohmann::json& badValue) {
    auto doc = nlohmann::json::parse(toJson(record).dump());
    doc[key] = badValue;
    EXPECT_FALSE(T::fromJson(doc).has_value()) << key << " = " << badValue.dump();
}

} // namespace kbtest
