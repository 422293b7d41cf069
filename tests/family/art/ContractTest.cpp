/*
 * Checks what parseContract makes of contract JSON and what the Store then serves from it. The
 * first two tests parse hand-written, partly malformed text directly and pin down which members
 * are dropped, defaulted, rounded or clamped. The last two register bundles with the Store and
 * look up contracts, knob specs and regions by set name, including the fallback to the "family"
 * set. These two use the shared Store without resetting it, so the sets they register stay in it
 * afterwards.
 */
#include "TestBundles.h"

#include "family/art/Store.h"

#include <gtest/gtest.h>

using namespace ostrel::family::art;

namespace
{
// Parsing starts from a default-constructed Contract, so a member that the JSON lacks shows either
// its default or what the parser puts in its place.
Contract parsed (const char* json)
{
    Contract c;
    parseContract (juce::String::fromUTF8 (json), c);
    return c;
}
} // namespace

TEST (ArtContract, DamagedKnobMembersAreDroppedAndOthersKept)
{
    // Knob "a" has no px and "b" has 0 frames, so both are dropped. "c" and "d" survive and are
    // keyed by their px value, 48 and 60, not by their JSON names.
    const auto c = parsed (R"({"knobs": {
        "a": {"frames": 61, "frame": 72},
        "b": {"px": 50, "frames": 0},
        "c": {"px": 48, "frames": 61, "frame": 72, "masters": {"x2": {"size": 144, "cols": 0, "cell": [49.5, 48.5], "at": [[1.5, 2.5], [3], [7.4, 8.6]]},
                                                               "x36": {"size": 259, "cols": 1}}},
        "d": {"px": 60, "frames": 61, "radius": -1, "mean": [300, -5, 10], "centre": [0.25]}}})");

    ASSERT_EQ (c.knobs.size(), 2u);
    const auto& k48 = c.knobs.at (48);
    // Index 0 is the x2 master and index 1 the x36 one. The x2 entry asks for 0 columns and still
    // comes out with 1.
    EXPECT_EQ (k48.masters[0].columns, 1);
    EXPECT_EQ (k48.masters[1].columns, 1);
    EXPECT_EQ (k48.masters[0].cellWidth, 50); // ties go to even
    EXPECT_EQ (k48.masters[0].cellHeight, 48);
    // The one-number pair [3] becomes the origin instead of being removed, so later positions keep
    // their index. The ties 1.5 and 2.5 both round to 2, while 7.4 gives 7 and 8.6 gives 9.
    ASSERT_EQ (k48.masters[0].positions.size(), 3u);
    EXPECT_EQ (k48.masters[0].positions[0], juce::Point<int> (2, 2));
    EXPECT_EQ (k48.masters[0].positions[1], juce::Point<int> (0, 0));
    EXPECT_EQ (k48.masters[0].positions[2], juce::Point<int> (7, 9));
    EXPECT_EQ (k48.mean, juce::Colour (0xff181a1e));

    const auto& k60 = c.knobs.at (60);
    // Each channel is clamped to 0..255 on its own: 300 becomes 255, -5 becomes 0 and 10 stays.
    EXPECT_EQ (k60.mean, juce::Colour (0xffff000a));
    // A negative radius and a centre with a single number both fall back to the same defaults a
    // knob without those members gets, and the knob itself is kept.
    EXPECT_FLOAT_EQ (k60.radius, 1.0f / 3.0f);
    EXPECT_EQ (k60.centre, juce::Point<float> (0.5f, 0.5f));

    // Numbers beyond the int range are held at its ends.
    const auto huge = parsed (R"({"knobs": {"h": {"px": 1e30, "frames": 2, "masters": {"x2": {"size": -1e30, "cell": [1e30, 4]}}}}, "frame": [1e30, -1e30]})");
    ASSERT_EQ (huge.knobs.size(), 1u);
    EXPECT_EQ (huge.knobs.begin()->first, 2147483647);
    // The lowest int is written as a subtraction because 2147483648 does not fit an int. The
    // negative size is held at that end and does not drop the knob.
    EXPECT_EQ (huge.knobs.begin()->second.masters[0].size, -2147483647 - 1);
    EXPECT_EQ (huge.frame[0], 2147483647);
}

TEST (ArtContract, LampHeaderKeyAndRegionRules)
{
    const auto c = parsed (R"({
        "lamp": {"size": [20, 20], "centre": [10], "body": "lamp_body"},
        "headkey": {"size": [204, 27], "cell": [2, 2, 200], "ends": [4], "body": "b", "hover": "h"},
        "header": {"pits": [[908, 24], [1]]},
        "frame": [940],
        "mean": [1, 2],
        "crops": {"k": {"x2": [1, 2, 3, 4], "x36": [1, 2]}, "k": {"x2": [5, 6, 7, 8], "x36": [9, 10, 11, 12]}},
        "regions": {"bay": {"type": "bay", "rect": [1, 2, 3, 4], "states": ["", "m1", 7],
                            "keys": [[1, 2, 3, 4], [5, 6]], "key": [9, 9, 9, 9],
                            "lights": [{"file": "l0", "rect": [1, 2, 3]}], "seats": [1.5, 2.5], "seatY": 3, "cap": [4, 5], "r": 6}}})");

    EXPECT_TRUE (c.hasLamp);
    // A lamp object without a radius gives 0. The 3.6 default holds only when the contract has no
    // lamp object at all, as noLamp shows at the end.
    EXPECT_FLOAT_EQ (c.lampRadius, 0.0f);
    EXPECT_EQ (c.lampCentre, juce::Point<float>());
    EXPECT_EQ (c.lampSize[0], 20);

    EXPECT_TRUE (c.hasHeaderKey);
    // Three numbers do not make a rectangle, so the cell is empty as a whole. The one-number
    // "ends" is likewise ignored, including its 4, and both ends read 16.
    EXPECT_EQ (c.headerKeyCell, juce::Rectangle<float>());
    EXPECT_FLOAT_EQ (c.headerKeyEdge, 0.0f);
    EXPECT_EQ (c.headerKeyEnds[0], 16);
    EXPECT_EQ (c.headerKeyEnds[1], 16);

    EXPECT_TRUE (c.hasHeader);
    // As with the lamp, a header object without a height gives 0, not the 48 of a contract that
    // has no header.
    EXPECT_FLOAT_EQ (c.headerHeight, 0.0f);
    ASSERT_EQ (c.headerPits.size(), 2u);
    EXPECT_EQ (c.headerPits[1], juce::Point<float>());

    // A frame needs both numbers: the 940 alone is not taken over.
    EXPECT_EQ (c.frame[0], 0);
    // An incomplete mean gives the fully zero colour, which is the value that lets a deck render
    // measure the mean later.
    EXPECT_EQ (c.mean, juce::Colour (0x00000000));
    // The key "k" appears twice in the JSON and the later entry wins.
    EXPECT_EQ (c.crop ("k", 0), juce::Rectangle<int> (5, 6, 7, 8));
    EXPECT_EQ (c.crop ("missing", 1), juce::Rectangle<int>());

    const auto& r = c.regions.at ("bay");
    EXPECT_EQ (r.states, juce::StringArray ({ "", "m1", "7" }));
    // The two entries of "keys" come first and the single "key" is appended after them. The short
    // entry [5, 6] holds its place as an empty rectangle.
    ASSERT_EQ (r.keys.size(), 3u);
    EXPECT_EQ (r.keys[1], juce::Rectangle<float>());
    EXPECT_EQ (r.keys[2], juce::Rectangle<float> (9, 9, 9, 9));
    ASSERT_EQ (r.lights.size(), 1u);
    EXPECT_EQ (r.lights[0].rect, juce::Rectangle<int>());
    EXPECT_EQ (r.seats, (std::vector<float> { 1.5f, 2.5f }));
    EXPECT_FLOAT_EQ (r.radius, 6.0f);

    const auto noLamp = parsed (R"({"frame": [10, 20]})");
    EXPECT_FALSE (noLamp.hasLamp);
    EXPECT_FLOAT_EQ (noLamp.lampRadius, 3.6f);
    EXPECT_EQ (noLamp.frame[1], 20);
}

TEST (ArtContract, TextThatIsNotJsonLeavesDefaultsAndIsReadOnce)
{
    using Bundle = testbundles::TestBundle<1>;
    auto& store = Store::get();
    // The text breaks off before the closing brace, so even its complete frame member is not taken
    // over.
    store.registerBundle ("test-broken", Bundle::make ({ { "contract.json", "{ \"frame\": [1, 2], " } }));

    const auto* set = store.findContract ("test-broken");
    ASSERT_NE (set, nullptr);
    // A failed parse still counts as read, which is why the mended bytes below are not picked up.
    EXPECT_TRUE (set->contract.read);
    EXPECT_EQ (set->contract.frame[0], 0);
    EXPECT_FLOAT_EQ (set->contract.headerHeight, 48.0f);

    // Mending the bytes afterwards changes nothing: the contract is not read again.
    Bundle::data()["contract_json"] = R"({"frame": [1, 2]})";
    EXPECT_EQ (store.findContract ("test-broken")->contract.frame[0], 0);

    // No lamp here, so the lamp comes from "family".
    EXPECT_EQ (store.findLampContract ("test-broken"), store.findContract ("family"));
    EXPECT_EQ (store.findContract ("not-registered"), nullptr);
    EXPECT_EQ (store.region ("test-broken", "s0"), nullptr);
}

TEST (ArtContract, ShippedContractsDriveTheDesks)
{
    auto& store = Store::get();
    store.registerBundle ("corvanebus", busArtBundle::bundle());
    store.registerBundle ("corvanechannel", channelArtBundle::bundle());
    store.registerBundle ("corvaneknobs", knobArtBundle::bundle());

    const auto* k48 = store.knobSpec ("family", 48);
    ASSERT_NE (k48, nullptr);
    EXPECT_EQ (k48->frames, 61);
    EXPECT_FLOAT_EQ (k48->frame, 72.0f);
    // Master sizes follow from the 72 pixel frame: 72 x 2 = 144 and 72 x 3.6 = 259.2, held as 259.
    EXPECT_EQ (k48->masters[0].size, 144);
    EXPECT_EQ (k48->masters[1].size, 259);
    EXPECT_EQ (k48->masters[1].cellWidth, 84);
    EXPECT_EQ (k48->masters[1].cellHeight, 85);
    EXPECT_FLOAT_EQ (k48->centre.y, 0.4916833f);
    EXPECT_FLOAT_EQ (k48->radius, 0.33333331f);
    EXPECT_EQ (k48->mean, juce::Colour (24, 26, 30));
    EXPECT_EQ (k48->dimBody, "knob48_bodydim");
    EXPECT_EQ (store.knobSpec ("family", 84)->masters[0].columns, 10);

    // A size the set lacks is looked up in "family", so the very same spec object comes back. Size
    // 50 is in neither set and gives null, while 92 is the knob set's own.
    EXPECT_EQ (store.knobSpec ("corvaneknobs", 48), k48);
    EXPECT_EQ (store.knobSpec ("corvaneknobs", 50), nullptr);
    const auto* k92 = store.knobSpec ("corvaneknobs", 92);
    ASSERT_NE (k92, nullptr);
    EXPECT_EQ (k92->frames, 91);
    EXPECT_EQ (k92->masters[1].size, 497);
    EXPECT_EQ (k92->mean, juce::Colour (0xff181a1e));
    EXPECT_TRUE (k92->dimBody.isEmpty());

    const auto* family = store.findContract ("family");
    EXPECT_TRUE (family->contract.hasLamp);
    EXPECT_FLOAT_EQ (family->contract.lampRadius, 3.6f);
    EXPECT_EQ (family->contract.headerKeySize[0], 204);
    EXPECT_EQ (family->contract.headerKeyCell, juce::Rectangle<float> (2, 2, 200, 23));

    const auto* bus = store.findContract ("corvanebus");
    EXPECT_EQ (bus->contract.frame[0], 940);
    EXPECT_EQ (bus->contract.deck, "deck");
    EXPECT_EQ (bus->contract.mean, juce::Colour (28, 31, 34));
    ASSERT_EQ (bus->contract.headerPits.size(), 3u);
    EXPECT_EQ (bus->contract.headerPits[0], juce::Point<float> (908, 24));
    EXPECT_EQ (bus->contract.crop ("s0_l", 0), juce::Rectangle<int> (116, 608, 48, 22));
    // The x36 crop is the x2 crop times 1.8 with its edges moved outwards: 116 gives 208.8, so
    // 208, and the right edge 164 gives 295.2, so 296, which makes the width 88.
    EXPECT_EQ (bus->contract.crop ("s0_l", 1), juce::Rectangle<int> (208, 1094, 88, 40));
    // Both pushed states belong to one bay and cover the same area, so either can replace the
    // other in place.
    EXPECT_EQ (bus->contract.crop ("push_m1", 0), bus->contract.crop ("push_m2", 0));

    const auto* s7 = store.region ("corvanebus", "s7");
    ASSERT_NE (s7, nullptr);
    EXPECT_EQ (s7->type, "key");
    EXPECT_EQ (s7->rect, juce::Rectangle<int> (440, 285, 45, 40));
    ASSERT_EQ (s7->keys.size(), 1u);
    EXPECT_EQ (s7->keys[0], juce::Rectangle<float> (446, 292, 32, 24));
    EXPECT_EQ (s7->states, juce::StringArray ({ "", "s7_down" }));
    ASSERT_EQ (s7->lights.size(), 1u);
    EXPECT_EQ (s7->lights[0].file, "s7_l");
    EXPECT_EQ (s7->lights[0].rect, juce::Rectangle<int> (450, 304, 24, 11));

    const auto* push = store.region ("corvanebus", "push");
    ASSERT_NE (push, nullptr);
    EXPECT_EQ (push->type, "bay");
    EXPECT_EQ (push->keys.size(), 2u);
    EXPECT_EQ (push->states, juce::StringArray ({ "", "push_m1", "push_m2" }));
    EXPECT_EQ (push->lights[1].rect, juce::Rectangle<int> (639, 669, 28, 11));
    for (const char* name : { "eqin", "widthin", "spacein", "s11" })
        EXPECT_NE (store.region ("corvanebus", name), nullptr) << name;
    EXPECT_EQ (store.region ("family", "s0"), nullptr);

    const auto* ms = store.region ("corvanechannel", "ms");
    ASSERT_NE (ms, nullptr);
    EXPECT_EQ (ms->rect, juce::Rectangle<int> (325, 310, 105, 85));
    EXPECT_EQ (ms->keys[1], juce::Rectangle<float> (332, 358, 88, 28));
    EXPECT_EQ (store.findContract ("corvanechannel")->contract.mean, juce::Colour (22, 25, 28));
}
