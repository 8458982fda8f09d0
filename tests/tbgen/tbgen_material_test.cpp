// Material names: parsing, the registry's canonical side order, and what captures and promotions
// lead to.
#include <gtest/gtest.h>

#include "material.h"

namespace {

TEST(TbgenMaterial, NamesTakeTheRegistrysSideOrder) {
  struct Case {
    const char* given;
    const char* canonical;
  };
  // The side with more pieces comes first, and only equal counts are settled by the stronger
  // pieces. So KPvKPP turns into KPPvKP and KNvKB into KBvKN, while KRNvKQ stays as it is although
  // a queen outranks a rook.
  const Case cases[] = {
      {"KQvKR", "KQvKR"},   {"KRvKQ", "KQvKR"},     {"KvKP", "KPvK"},       {"KPvKPP", "KPPvKP"},
      {"KNvKB", "KBvKN"},   {"KRvKR", "KRvKR"},     {"KBNvK", "KBNvK"},     {"KPvKQR", "KQRvKP"},
      {"KRNvKQ", "KRNvKQ"}, {"KNNvKRR", "KRRvKNN"}, {"KBPvKRP", "KRPvKBP"},
  };
  for (const Case& c : cases) {
    Material m;
    std::string error;
    ASSERT_TRUE(material_parse(c.given, &m, &error)) << c.given << ": " << error;
    EXPECT_EQ(m.name, c.canonical) << c.given;
  }
}

TEST(TbgenMaterial, RecordsCountsSymmetryAndPawns) {
  Material m;
  std::string error;
  // The sides swap here, so the rook and pawn given to Black are counted as White's.
  ASSERT_TRUE(material_parse("KvKRP", &m, &error));
  EXPECT_EQ(m.name, "KRPvK");
  EXPECT_EQ(m.numPieces, 4);
  EXPECT_EQ(m.count[W_ROOK], 1);
  EXPECT_EQ(m.count[W_PAWN], 1);
  EXPECT_EQ(m.count[B_KING], 1);
  EXPECT_TRUE(m.hasPawns);
  EXPECT_FALSE(m.symmetric);
  // Parsing into the same m again also shows that the pawn flag set by KRPvK does not survive.
  ASSERT_TRUE(material_parse("KRvKR", &m, &error));
  EXPECT_TRUE(m.symmetric);
  EXPECT_FALSE(m.hasPawns);
}

TEST(TbgenMaterial, RejectsWhatIsNotATable) {
  // Among these are a missing separator, a second one, an unknown letter, a side without its king
  // or with two, bare kings, twelve pieces and lower case letters.
  for (const char* bad : {"", "KQK", "KQvKX", "QvK", "KQvQ", "KKvK", "KvK", "KQvKvK", "KQRBNPvKQRBNP", "kqvk"}) {
    Material m;
    std::string error;
    EXPECT_FALSE(material_parse(bad, &m, &error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
}

TEST(TbgenMaterial, ChildrenAreWhatCapturesAndPromotionsLeave) {
  struct Case {
    const char* material;
    std::vector<std::string> children;
  };
  const Case cases[] = {
      {"KQvK", {}},
      {"KQvKR", {"KQvK", "KRvK"}},
      {"KPvK", {"KBvK", "KNvK", "KQvK", "KRvK"}},
      // A promotion that captures never takes a pawn; one that takes the knight leaves bare kings.
      {"KPvKN", {"KBvKN", "KNvK", "KNvKN", "KPvK", "KQvKN", "KRvKN", "KBvK", "KQvK", "KRvK"}},
      {"KPvKP", {"KPvK", "KQvKP", "KRvKP", "KBvKP", "KNvKP"}},
  };
  for (const Case& c : cases) {
    Material m;
    std::string error;
    ASSERT_TRUE(material_parse(c.material, &m, &error));
    std::vector<std::string> want = c.children;
    // The comparison is of whole vectors, so the result must be sorted and name each child once,
    // even when several moves reach it: in KPvKP either side's pawn capture leaves KPvK.
    std::sort(want.begin(), want.end());
    EXPECT_EQ(material_children(m), want) << c.material;
  }
}

TEST(TbgenMaterial, SolveOrderPutsDependenciesFirst) {
  const std::vector<std::string> order = solve_order({"KRvKP", "KQvK"});
  // A name that is absent gets order.size(), so a missing dependency fails the less-than checks
  // below instead of passing unseen.
  auto at = [&](const std::string& n) { return std::find(order.begin(), order.end(), n) - order.begin(); };
  // KQvK is both asked for and reached through the promotions of KPvK, yet must be solved once.
  ASSERT_EQ(std::count(order.begin(), order.end(), "KQvK"), 1);
  for (const char* dep : {"KRvK", "KPvK", "KQvK", "KRvKQ", "KRvKR", "KRvKB", "KRvKN"}) {
    Material m;
    std::string error;
    // The order holds canonical names, so KRvKQ has to be looked up as KQvKR.
    material_parse(dep, &m, &error);
    EXPECT_LT(at(m.name), at("KRvKP")) << dep;
  }
  EXPECT_LT(at("KQvK"), at("KPvK"));
  EXPECT_EQ(order.back(), "KRvKP");
}

}  // namespace
