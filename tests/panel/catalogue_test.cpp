// The catalogue as a whole: one walk over the directory and every table.
#include "panel/panel.h"
#include "panel/validate.h"

#include <gtest/gtest.h>

namespace orx {
namespace {

class CatalogueTest : public ::testing::Test {
  protected:
    void SetUp() override { PanelReset(); }
    void TearDown() override { PanelReset(); }
};

TEST_F(CatalogueTest, EveryPageAndTableAgreesWithTheCatalogue) {
    const std::vector<std::string> problems = PanelValidate();
    for (const std::string& p : problems) ADD_FAILURE() << p;
    EXPECT_TRUE(problems.empty());
}

TEST_F(CatalogueTest, FullTransferListLength) {
    // The handler's parameter list holds every parameter of types 3 to 11.
    EXPECT_EQ(PanelTransferCount(), 4114);
}

}  // namespace
}  // namespace orx
