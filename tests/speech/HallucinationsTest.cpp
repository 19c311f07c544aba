#include "speech/Hallucinations.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace tolvan {
namespace {

TEST(Hallucinations, StripsFillersAndLoneWords)
{
    const struct {
        const char* input;
        const char* expected;
    } cases[] = {
        {"Fix the header. Thanks for watching!", "Fix the header."},
        {"Thank you.", ""},
        {"Thank you for the review.", "Thank you for the review."},
        {"Спасибо за просмотр", ""},
        {"Субтитры подготовлены", ""},
        {"СУБТИТРЫ сделал DimaTorzok. Сдвинь кнопку.", "Сдвинь кнопку."},
        {"Move it left... you", "Move it left... you"},
        {"You.", ""},
        {"  угу  ", ""},
        {"«Спасибо!»", ""},
        {"Hello world", "Hello world"},
        {"...", ""},
        {"", ""},
        {" \n\t ", ""},
        {"thanks. For watching", "thanks. For watching"},
        {"Продолжение следует... Поправь отступ!  Подписывайтесь на канал", "Поправь отступ!"},
        {"you you", "you you"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Hallucinations::strip(QString::fromUtf8(c.input)), QString::fromUtf8(c.expected)) << c.input;
}

TEST(Hallucinations, SentencesGiveTheTextBackAndCutAfterTerminatorRuns)
{
    const QString text = QString::fromUtf8("Move it left... you?! Ok…  next\r\nline. ");
    const QStringList parts = Hallucinations::sentences(text);
    EXPECT_EQ(parts, (QStringList{"Move it left... ", "you?! ", QString::fromUtf8("Ok…  "), "next\r\nline. "}));
    EXPECT_EQ(parts.join(QString()), text);
    EXPECT_EQ(Hallucinations::sentences("Hello world"), QStringList{"Hello world"});
    EXPECT_TRUE(Hallucinations::sentences({}).isEmpty());
}

TEST(Hallucinations, NormalizingTrimsWholeCharactersOnly)
{
    // A letter with a combining accent stays whole; punctuation of every
    // Unicode kind (dashes, guillemets, CJK marks) and line breaks go.
    EXPECT_EQ(Hallucinations::normalized(QString::fromUtf8("— «Éte\u0301!» 。\n")), QString::fromUtf8("éte\u0301"));
    EXPECT_EQ(Hallucinations::normalized(QString::fromUtf8("¿Qué?")), QString::fromUtf8("qué"));
    EXPECT_EQ(Hallucinations::normalized("!!!"), QString());
    // An emoji is neither punctuation nor space and is kept.
    EXPECT_EQ(Hallucinations::normalized(QString::fromUtf8("👍🏽.")), QString::fromUtf8("👍🏽"));
}

} // namespace
} // namespace tolvan
