// The check vantor makes of a request before its operation sends anything: which field of which
// operation is refused, and that the values the operations accept (zero, the widest amounts, a
// negative second amount of the hybrid payment, non-numeric amounts read as 0, separators no
// receiver of the field splits on) still pass.
#include <gtest/gtest.h>

#include <string>

#include "vantor/front/RequestCheck.h"

namespace {

struct Case {
    const char* code;
    std::string request;
    int refusedField;  // 0: the request passes
};

TEST(RequestCheck, RefusesTheFieldsItsReceiversWouldMisreadAndPassesTheRest) {
    const std::string sale = "ECR;0001;00;0000012345;000000000001;EUR;";
    const std::string notice = "ECR;0001;60;0000012345;QR;XC;A;E;T;";
    const std::string card = "ECR;0001;63;0000012345;";
    const std::string hybrid = "ECR;0001;76;0000012345;TERM;";
    const Case cases[] = {
        // Top-ups: 8 digits of amount (empty for the inquiry), one '|' in the product field.
        {"00", sale + "99999999;TIM10|;", 0},
        {"00", sale + "00000000;|1234567890123;", 0},
        {"00", sale + "123456789;TIM10|;", 7},
        {"00", sale + "-0000150;TIM10|;", 7},
        {"02", "ECR;0001;02;ID;1;EUR;1,50;P|;", 7},
        {"00", sale + "00000150;TIM|10|;", 8},
        {"01", "ECR;;01;0000012345;;EUR;;1234|;ID|PIN;", 0},
        // First generation: 8 digits; the card text is no sub-field.
        {"30", "ECR;0;30;T;EAN;EUR;00000100;CA|RD$&;", 0},
        {"34", "ECR;0;34;T;EAN;EUR;+100;CARD;TX;", 7},
        // External cards: the tag's '|' and '-', 9 characters of amount read from the left.
        {"64", "ECR;EUR;64;T;0;HEAD;CARD;00012A;", 0},
        {"64", "ECR;EUR;64;T;0;HEAD;CARD;-250;", 8},
        {"65", "ECR;EUR;65;T;;HEAD;CARD;999999999;", 0},
        {"65", "ECR;EUR;65;T;;HEAD;CARD;0000000250;", 8},
        {"64", "ECR;EUR;64;T;0;HE-AD;CARD;1;", 6},
        {"65", "ECR;EUR;65;T;;HEAD;CA|RD;1;", 7},
        // Second generation: '|' in the tag's number, a 32-bit amount sent as it is.
        {"79", "ECR;;79;3;2147483647;0;EAN;C|D;;;;", 0},
        {"80", "ECR;;80;3;;0;EAN;CARD;;;;", 0},
        {"79", "ECR;;79;TAG|9999;100;0;EAN;CARD;;;;", 4},
        {"78", "ECR;;78;3;2147483648;0;EAN;CARD;;;;", 5},
        {"77", "ECR;;77;3;-250;0;EAN;CARD;;;;", 5},
        // Vouchers: only the texts in front of the list's tags.
        {"41", "ECR;EUR;41;TX|1;R|1;COUPON;1;LAST;", 0},
        {"41", "ECR;EUR;41;TX;RUPP;COUPON|OTHERLIST;1;LAST;", 6},
        {"53", "ECR;7;53;T;SC;DEV;1;B|X;LAST;", 8},
        {"57", "ECR;EUR;57;T;P=1|X;LAST;", 5},
        {"CHI", "ECR;EUR;CHI;T|$&;", 0},
        // Bills.
        {"45", "ECR;EUR;45;CODE;TX|1;", 0},
        {"46", "ECR;EUR;46;CO|DE;TX;", 4},
        {"47", "ECR;EUR;47;T;U;" + std::string(23, '1') + ",;N;", 0},
        {"47", "ECR;EUR;47;T;U;" + std::string(25, '1') + ";N;", 6},
        {"69", "ECR;EUR;69;T;ACC;EURO;N;", 0},
        {"69", "ECR;EUR;69;T;ACC;99999999999999999999;N;", 6},
        {"70", "ECR;EUR;70;REF|1;ABC;", 0},
        {"70", "ECR;EUR;70;REF$999;150;", 4},
        {"71", "ECR;EUR;71;REF;1000000000;", 5},
        // PagoPA: the notice's 9 characters, the card payment's 8 digits and '$' data.
        {"60", notice + "DIECI;R1;R2;", 0},
        {"60", notice + "999999999;R$1;R|2;", 0},
        {"60", notice + " -7;R1;R2;", 10},
        {"60", notice + "1000000000;R1;R2;", 10},
        {"62", "ECR;EUR;62;T;ID$1;;;R$1;R2;", 0},
        {"63", card + "99999999;PAY|1;TX&1;;;LAST;", 0},
        {"63", card + "100000000;PAY;TX;R1;R2;", 5},
        {"63", card + "12500;PAY;TX;R1;R$2;", 9},
        {"63", card + "12500;PAY\x03;TX;R1;R2;", 6},
        // Hybrid: the card amount in 8 digits, a signed 32-bit second amount, no '&' in the id.
        {"76", hybrid + "99999999;-2147483648;1;TX$|;R1;R2;", 0},
        {"76", hybrid + "1250;-2147483649;1;TX;R1;R2;", 7},
        {"76", hybrid + "-1;0;1;TX;R1;R2;", 6},
        {"76", hybrid + "1250;0;1;TX&&&;R1;R2;", 9},
    };
    for (const Case& c : cases) {
        const RequestCheck::Verdict v = RequestCheck::check(c.code, c.request.c_str());
        EXPECT_EQ(v.field, c.refusedField) << c.code << " " << c.request;
        EXPECT_EQ(v.refused(), c.refusedField != 0) << c.request;
        EXPECT_EQ(v.reason != nullptr, c.refusedField != 0) << c.request;
    }
}

TEST(RequestCheck, AbsentCodeOrRequestPasses) {
    EXPECT_FALSE(RequestCheck::check(nullptr, "ECR;EUR;70;REF$1;0;").refused());
    EXPECT_FALSE(RequestCheck::check("70", nullptr).refused());
}

}  // namespace
