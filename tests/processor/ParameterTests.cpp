/*
 * Pins down the parameters as the host sees them: ids, names, order, ranges, defaults and texts.
 * The table is a second, hand-written statement of that layout, compared by index with the
 * processor's list and with its typed handles. Separate tests cover the on/off parameter class,
 * the clamping id builders and the binding step, which must refuse a layout with a missing id or a
 * parameter of the wrong kind.
 */
#include "processor/ParameterIds.h"
#include "processor/Parameters.h"
#include "support/ProcessorFactory.h"
#include "ui-toolkit/ParameterProbe.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace
{
// Limits, step and default are in the parameter's own unit, not the 0 to 1 form the host uses;
// switches run from 0 to 1 in one step.
struct ParameterRow
{
    const char* id;
    const char* name;
    bool isSwitch;
    const char* unit;
    float low, high, step, defaultValue;
};

// Row order is the host's order, and two tests index this table by parameter position.
const ParameterRow table[] = {
    { "tone", "Tone", false, "%", 0, 100, 0.1f, 25 },
    { "mute", "Mute", true, "", 0, 1, 1, 0 },
    { "trim", "Output Trim", false, "dB", -12, 12, 0.1f, 0 },
    { "comp", "Comp", false, "%", 0, 100, 0.1f, 0 },
    { "allsat", "All Saturation", false, "%", 0, 200, 1, 100 },
    { "mix", "Mix", false, "%", 0, 100, 0.1f, 100 },
    { "eq_low", "EQ Low 45 Hz", false, "dB", -6, 6, 0.05f, 0 },
    { "eq_lowmid", "EQ Low Mids 550 Hz", false, "dB", -6, 6, 0.05f, 0 },
    { "eq_highmid", "EQ High Mids 3 kHz", false, "dB", -6, 6, 0.05f, 0 },
    { "eq_air", "EQ Air 22 kHz", false, "dB", -6, 6, 0.05f, 0 },
    { "push", "Push", false, "%", 0, 100, 0.1f, 0 },
    { "flood", "Flood", true, "", 0, 1, 1, 0 },
    { "space", "Space", false, "%", 0, 100, 0.1f, 0 },
    { "width", "Width", false, "%", 0, 100, 0.1f, 0 },
    { "busout", "Bus Output", false, "dB", -12, 12, 0.1f, 0 },
    { "eq_on", "EQ On", true, "", 0, 1, 1, 1 },
    { "push_on", "Push On", true, "", 0, 1, 1, 1 },
    { "space_on", "Space On", true, "", 0, 1, 1, 1 },
    { "width_on", "Width On", true, "", 0, 1, 1, 1 },
    { "bypass", "Bypass", true, "", 0, 1, 1, 0 },
};

class ParameterTest : public ::testing::Test
{
protected:
    // Declared before the processor, which is built on it, so it is destroyed after it.
    std::unique_ptr<corvane::group::GroupRegistry> registry = corvane::test::makeRegistry();
    std::unique_ptr<CorvaneSummingAudioProcessor> processor = corvane::test::makeProcessor (*registry);

    // The id must exist, because getParameter returns null for an unknown one and the result is
    // dereferenced here.
    juce::RangedAudioParameter& param (const char* id) { return *processor->parameters.getParameter (id); }
};
} // namespace

TEST_F (ParameterTest, HostSeesTheTableInOrderCharacterForCharacter)
{
    const auto& params = processor->getParameters();
    // Stops the test on a wrong count, so the loop cannot index past either list.
    ASSERT_EQ (params.size(), 20);

    for (int i = 0; i < 20; ++i)
    {
        const auto& row = table[i];
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (p, nullptr) << row.id;
        EXPECT_EQ (p->getParameterID(), row.id);
        // 100 characters is more than the longest name needs, so nothing is cut off.
        EXPECT_EQ (p->getName (100), row.name);
        EXPECT_EQ (p->getLabel(), row.unit) << row.id;
        EXPECT_EQ (p->getVersionHint(), 1) << row.id;
        // Works both ways: every switch must be a BoolParam, and no other parameter may be one.
        EXPECT_EQ (dynamic_cast<ostrel::BoolParam*> (p) != nullptr, row.isSwitch) << row.id;
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_FALSE (p->isMetaParameter());
        EXPECT_EQ (p->getCategory(), juce::AudioProcessorParameter::genericParameter);

        const auto& range = p->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, row.low) << row.id;
        EXPECT_FLOAT_EQ (range.end, row.high) << row.id;
        EXPECT_FLOAT_EQ (range.interval, row.step) << row.id;
        EXPECT_FLOAT_EQ (range.skew, 1.0f) << row.id;
        // Defaults are held normalised: tone's 0.25 converts to 25 on its 0 to 100 range.
        EXPECT_FLOAT_EQ (range.convertFrom0to1 (p->getDefaultValue()), row.defaultValue) << row.id;
        // A fresh processor must also stand at its defaults, not just declare them.
        EXPECT_FLOAT_EQ (range.convertFrom0to1 (p->getValue()), row.defaultValue) << row.id;
    }
}

TEST_F (ParameterTest, FloatRangesSnapAndShowAsTheStepNeeds)
{
    auto& allsat = param ("allsat");
    EXPECT_FLOAT_EQ (allsat.getNormalisableRange().snapToLegalValue (200.0f), 200.0f);
    EXPECT_FLOAT_EQ (allsat.getNormalisableRange().snapToLegalValue (150.4f), 150.0f);
    // With steps of 0.05 from -6, 1.26 is 145.2 steps up; it rounds to 145, which is 1.25. The
    // step has no exact binary form, hence the tolerance.
    EXPECT_NEAR (param ("eq_low").getNormalisableRange().snapToLegalValue (1.26f), 1.25f, 1e-5f);

    // The number of decimals follows the step: 0.1 shows one and 0.05 shows two. A maximum length
    // of 0 means no limit.
    auto& trim = param ("trim");
    EXPECT_EQ (trim.getText (trim.convertTo0to1 (-3.5f), 0), "-3.5");
    auto& eq = param ("eq_highmid");
    EXPECT_EQ (eq.getText (eq.convertTo0to1 (1.25f), 0), "1.25");
}

TEST (BoolParamTest, StoresOnlyZeroOrOneWithTheHalfwayThreshold)
{
    ostrel::BoolParam p ({ "x", 1 }, "X", false);
    // 0.5 itself counts as on and 0.4999 as off; values outside 0 to 1 also end up as exactly 0 or
    // 1.
    const std::pair<float, float> cases[] = { { 0.5f, 1.0f }, { 0.4999f, 0.0f }, { 0.75f, 1.0f }, { 1.0f, 1.0f }, { 0.0f, 0.0f }, { -3.0f, 0.0f }, { 7.0f, 1.0f } };

    for (auto [in, stored] : cases)
    {
        p.setValue (in);
        EXPECT_EQ (p.getValue(), stored) << in;
    }

    EXPECT_EQ (p.getNumSteps(), 2);
    EXPECT_TRUE (p.isDiscrete());
    EXPECT_TRUE (p.isBoolean());
    EXPECT_EQ (ostrel::BoolParam ({ "y", 1 }, "Y", true).getValue(), 1.0f);
}

TEST (BoolParamTest, TextsAndParseList)
{
    ostrel::BoolParam p ({ "x", 1 }, "X", false);

    // Parsing ignores case and surrounding white space, tabs and line ends included.
    for (auto* on : { " YES ", "On", "t", "1", "true", "y", "\tTRUE\n" })
        EXPECT_EQ (p.getValueForText (on), 1.0f) << on;

    // Any text outside the accepted list reads as off. "2" shows that a number is not judged by
    // being non-zero.
    for (auto* off : { "off", "no", "2", "enabled", "", "0", "ja" })
        EXPECT_EQ (p.getValueForText (off), 0.0f) << off;

    EXPECT_EQ (p.getText (1.0f, 0), "On");
    // A positive length cuts the text, so "Off" becomes "Of"; a length of 10 leaves it whole.
    EXPECT_EQ (p.getText (0.0f, 2), "Of");
    // The texts use the same halfway threshold as the stored value.
    EXPECT_EQ (p.getText (0.49f, 10), "Off");
    EXPECT_EQ (p.getText (0.5f, 1), "O");
}

TEST (BoolParamTest, AttributesReplaceTheDefaultTextAndParse)
{
    // Custom functions take over completely: "on" is no longer understood and gives 0.
    ostrel::BoolParam p ({ "x", 1 }, "X", false,
                         juce::AudioParameterBoolAttributes()
                             .withStringFromValueFunction ([] (bool on, int) { return juce::String (on ? "Lit" : "Dark"); })
                             .withValueFromStringFunction ([] (const juce::String& t) { return t == "Lit"; }));
    EXPECT_EQ (p.getText (1.0f, 0), "Lit");
    EXPECT_EQ (p.getValueForText ("Lit"), 1.0f);
    EXPECT_EQ (p.getValueForText ("on"), 0.0f);
}

TEST_F (ParameterTest, FreshProcessorSwitches)
{
    for (auto* on : { "eq_on", "push_on", "space_on", "width_on" })
        EXPECT_EQ (param (on).getValue(), 1.0f) << on;

    for (auto* off : { "mute", "flood", "bypass" })
        EXPECT_EQ (param (off).getValue(), 0.0f) << off;

    // Compares addresses: the host must get the very parameter in the tree, not another with the
    // same id.
    EXPECT_EQ (processor->getBypassParameter(), &param ("bypass"));
}

TEST (ParameterIdTest, IdBuildersClampTheirIndex)
{
    // An index below 0 gives the first id and one above 3 gives the last, so -1 maps to eq_low and
    // 7 to eq_air.
    const std::pair<int, const char*> bands[] = { { -1, "eq_low" }, { 0, "eq_low" }, { 1, "eq_lowmid" }, { 2, "eq_highmid" }, { 3, "eq_air" }, { 7, "eq_air" } };
    for (auto [i, id] : bands)
        EXPECT_EQ (corvane::eqBandId (i), id) << i;

    const std::pair<int, const char*> sections[] = { { -5, "eq_on" }, { 1, "push_on" }, { 2, "space_on" }, { 3, "width_on" }, { 4, "width_on" } };
    for (auto [i, id] : sections)
        EXPECT_EQ (corvane::sectionToggleId (i), id) << i;
}

namespace
{
// Owns a parameter tree of any layout, as the processor owns its own.
using TreeHost = toolkit_test::ParameterOnlyProcessor;

// The table's layout with the row `replaced` left out, or replaced by `substitute`.
juce::AudioProcessorValueTreeState::ParameterLayout layoutWithout (const char* replaced,
                                                                   std::unique_ptr<juce::RangedAudioParameter> substitute = {})
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    // Built from the same facts list that the binding checks against, so the one altered row is
    // the sole difference.
    for (const auto* facts : corvane::params::hostOrder)
    {
        if (juce::String (facts->id) == replaced)
        {
            // Without a substitute the row is dropped; with one, it takes the same position. The
            // pointer is moved from, which works because an id occurs once.
            if (substitute != nullptr)
                layout.add (std::move (substitute));
            continue;
        }

        const juce::ParameterID id { facts->id, 1 };
        if (facts->kind == corvane::params::Kind::toggle)
            layout.add (std::make_unique<ostrel::BoolParam> (id, facts->name, facts->defaultOn()));
        else
            layout.add (std::make_unique<juce::AudioParameterFloat> (id, facts->name, juce::NormalisableRange<float> (facts->low, facts->high, facts->step),
                                                                     facts->defaultValue));
    }

    return layout;
}

// Returns the text of the error thrown while binding, or an empty string when it succeeds. Any
// exception other than a logic_error escapes and fails the test.
std::string bindingError (juce::AudioProcessorValueTreeState::ParameterLayout layout)
{
    // The tree keeps a reference to its host, so the host is declared first and destroyed last.
    TreeHost host;
    juce::AudioProcessorValueTreeState tree (host, nullptr, "PARAMETERS", std::move (layout));
    try
    {
        corvane::ProcessorParameters params (tree);
    }
    catch (const std::logic_error& e)
    {
        return e.what();
    }
    return {};
}
} // namespace

TEST (ProcessorParametersTest, AMissingIdOrAWrongKindFailsAtConstruction)
{
    EXPECT_EQ (bindingError (layoutWithout ("")), "");
    EXPECT_NE (bindingError (layoutWithout ("trim")).find ("\"trim\" is missing"), std::string::npos);
    EXPECT_NE (bindingError (layoutWithout ("bypass")).find ("\"bypass\" is missing"), std::string::npos);
    // The substitute has the right id and is a JUCE on/off parameter, but not a BoolParam, so the
    // class is what counts.
    EXPECT_NE (bindingError (layoutWithout ("mute", std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "mute", 1 }, "Mute", false)))
                   .find ("\"mute\" is not an on/off parameter"),
               std::string::npos);
}

TEST_F (ParameterTest, HandlesAreTheHostsParametersInOrderAndReadTheirLiveValues)
{
    const auto& params = processor->params;
    const auto& hostParams = processor->getParameters();
    ASSERT_EQ ((size_t) hostParams.size(), params.all().size());

    for (size_t i = 0; i < params.all().size(); ++i)
    {
        // The handle must refer to the host's own object, so a change through either is seen by
        // both.
        EXPECT_EQ (&params.all()[i]->parameter(), hostParams[(int) i]) << i;
        EXPECT_EQ (params.all()[i]->facts.id, table[i].id) << i;
    }

    // The handle takes a value in dB and the parameter snaps it to its 0.1 step, so -3.46 becomes
    // -3.5.
    params.trim.setValueNotifyingHost (-3.46f);
    EXPECT_FLOAT_EQ (params.trim.get(), -3.5f);
    EXPECT_FLOAT_EQ (param ("trim").convertFrom0to1 (param ("trim").getValue()), -3.5f);

    // Past the upper limit, so it is held at 12.
    params.trim.setValueNotifyingHost (40.0f);
    EXPECT_FLOAT_EQ (params.trim.get(), 12.0f);

    param ("flood").setValueNotifyingHost (1.0f);
    EXPECT_TRUE (params.flood.isOn());
    EXPECT_EQ (&params.bypass.switchParameter(), processor->getBypassParameter());
}
