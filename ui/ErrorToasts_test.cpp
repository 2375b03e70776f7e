/*
 * Checks the state of a newly built model, and that a copied toast equals its source until the
 * count differs.
 */
#include "ui/ErrorToasts.h"

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::ui;
using Toast = ErrorToasts::Toast;

TEST(ErrorToasts, StartsEmptyWithoutPanel) {
    ErrorToasts toasts;
    EXPECT_TRUE(toasts.toasts().isEmpty());
    EXPECT_EQ(toasts.panel(), nullptr);
    EXPECT_EQ(toasts.hosting(), nullptr);
    const Toast a{QUuid::createUuid(), "Dictionary", "Couldn’t load words", "HTTP 500", 1, 0};
    Toast b = a;
    EXPECT_EQ(a, b);
    b.count = 2;
    EXPECT_NE(a, b);
}
