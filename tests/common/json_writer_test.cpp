#include "common/json_writer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

TEST(JsonWriterTest, KeepsOrderIndentsAndEscapes)
{
    using namespace json_writer;
    const Object object = {
        {"zeta", 1},
        {"alpha", Array{1.5, QStringLiteral("é\"\\\n\t日本")}},
        {"empty_list", Array{}},
        {"empty_map", Object{}},
        {"nested", Object{{"b", true}, {"a", nullptr}}},
        {"real", 25.0},
        {"small", 0.08},
        {"negative", -30.0},
        {"emoji", QStringLiteral("\U0001F527")},
    };
    const QByteArray expected =
        "{\n"
        "    \"zeta\": 1,\n"
        "    \"alpha\": [\n"
        "        1.5,\n"
        "        \"\\u00e9\\\"\\\\\\n\\t\\u65e5\\u672c\"\n"
        "    ],\n"
        "    \"empty_list\": [],\n"
        "    \"empty_map\": {},\n"
        "    \"nested\": {\n"
        "        \"b\": true,\n"
        "        \"a\": null\n"
        "    },\n"
        "    \"real\": 25.0,\n"
        "    \"small\": 0.08,\n"
        "    \"negative\": -30.0,\n"
        "    \"emoji\": \"\\ud83d\\udd27\"\n"
        "}";
    EXPECT_EQ(json_writer::write_ascii(object).toStdString(), expected.toStdString());
}

TEST(JsonWriterTest, OutputReadsBackToTheSameValues)
{
    const QJsonObject original{
        {"text", QStringLiteral("セッション \u0001 end")},
        {"reals", QJsonArray{0.1, 1e-7, 123456789.125, 1e21}},
        {"ints", QJsonArray{0, -7, 2147483648LL}},
        {"nested", QJsonObject{{"list", QJsonArray{true, QJsonValue()}}}},
    };
    json_writer::Object object;
    for (auto it = original.begin(); it != original.end(); ++it)
        object.emplace_back(it.key(), json_writer::from_json(it.value()));
    QJsonParseError error;
    const QJsonDocument parsed = QJsonDocument::fromJson(json_writer::write_ascii(object), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError);
    EXPECT_EQ(parsed.object(), original);
}

}  // namespace
