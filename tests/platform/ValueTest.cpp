/*
 * Checks how plat::Value compares and hands out its contents. Equality goes by kind and by
 * content, down through nested containers, and an accessor for another kind answers null.
 * SampleTree() builds the same nested dictionary afresh at each call, so two equal trees share no
 * storage the test could see.
 */
#include "platform/Value.h"

#include <gtest/gtest.h>

namespace plat {
namespace {

Value SampleTree() {
    return Value(Dictionary{
        {"name", Value("server")},
        {"port", Value(21)},
        {"paths", Value(Array{Value("/a"), Value(Array{Value(true), Value(2.5)})})},
        {"blob", Value(Data{1, 2, 3})},
        {"when", Value(Date{1000})},
    });
}

TEST(Value, EqualityIsDeepNotByStorage) {
    Value a = SampleTree();
    Value b = SampleTree();  // separately built containers
    EXPECT_EQ(a, b);
    Value copy = a;
    EXPECT_EQ(copy, a);
}

TEST(Value, NestedDifferenceIsSeen) {
    Value a = SampleTree();
    Value b(Dictionary{
        {"name", Value("server")},
        {"port", Value(21)},
        {"paths", Value(Array{Value("/a"), Value(Array{Value(false), Value(2.5)})})},
        {"blob", Value(Data{1, 2, 3})},
        {"when", Value(Date{1000})},
    });
    EXPECT_FALSE(a == b);
}

TEST(Value, NumbersKeepTheirKind) {
    // C++ itself would convert 1, 1.0 and true to one another and find them equal.
    EXPECT_FALSE(Value(1) == Value(1.0));
    EXPECT_FALSE(Value(1) == Value(true));
    // An int and a long long land in one integer kind.
    EXPECT_EQ(Value(1), Value(1LL));
    EXPECT_EQ(Value(), Value());
    EXPECT_FALSE(Value() == Value(0));
    EXPECT_EQ(Value(Array{}), Value(Array{}));
    EXPECT_FALSE(Value(Array{}) == Value(Dictionary{}));
}

TEST(Value, AccessorsAnswerOnlyTheirKind) {
    Value tree = SampleTree();
    ASSERT_NE(tree.AsDictionary(), nullptr);
    EXPECT_EQ(tree.AsArray(), nullptr);
    EXPECT_EQ(tree.GetKind(), Value::Kind::Dictionary);
    const Value& paths = tree.AsDictionary()->at("paths");
    ASSERT_NE(paths.AsArray(), nullptr);
    EXPECT_EQ(paths.AsArray()->size(), 2u);
    EXPECT_EQ(paths.AsDictionary(), nullptr);
    EXPECT_EQ(Value("x").AsArray(), nullptr);
    EXPECT_EQ(Value("x").AsInteger(), nullptr);
    EXPECT_TRUE(Value().IsNone());
}

}  // namespace
}  // namespace plat
