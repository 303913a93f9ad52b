// Template in, page out: MATH, IF/THEN/ELSE, SHOWIF/HIDEIF, SWITCH and LOOP
// through the interpreter, under the test page's context chain.
#include <gtest/gtest.h>

#include <string>

#include "../support/test_page.h"

namespace {

// One template and the exact page it must produce.
struct Case {
  const char* tmpl;
  const char* page;
};

// Each case runs on a fresh TestPage, so variables from one case cannot reach the next; the
// template is streamed into the failure message.
void ExpectPages(const Case* begin, const Case* end) {
  for (const Case* c = begin; c != end; ++c) {
    TestPage page;
    EXPECT_EQ(page.Run(c->tmpl), c->page) << c->tmpl;
  }
}

// Deduces the count from the array, so callers pass just the array.
template <std::size_t N>
void ExpectPages(const Case (&cases)[N]) {
  ExpectPages(cases, cases + N);
}

// An empty expression gives 0, while an error (5/0, a blank) writes nothing. An assignment writes
// its value unless show is F, f or false. Dates are day numbers: 733766 is 12/25/2008, so adding 7
// crosses the year to 01/01/2009. Times wrap past midnight, so 23:00 plus 2:00 gives 01:00:00.
TEST(MathTag, WritesResultsAndNothingOnError) {
  const Case cases[] = {
      {"[math]1+2*3[/math]", "7"},
      {"[math][/math]", "0"},
      {"<[math]5/0[/math]>", "<>"},
      {"<[math] [/math]>", "<>"},
      {"[math]x=5[/math],[math]x*2[/math]", "5,10"},
      {"[math show=F]y=4[/math][math]y[/math]", "4"},
      {"[math show=f]1[/math][math show=false]2[/math]", "2"},
      {"[math format=date]{d12/25/2008}+7[/math]", "01/01/2009"},
      {"[math date]733766[/math]", "12/25/2008"},
      {"[math Time]{23:00}+{2:00}[/math]", "01:00:00"},
      {"[math format=number]{d12/25/2008}[/math]", "733766"},
      {"[math][math]2*3[/math]+1[/math]", "7"},
      {"[math]sqrt(-4)[/math]", "-nan"},
  };
  ExpectPages(cases);
}

// A math variable is also readable as a tag, so x=5 then [x] writes "55". A variable set inside
// [scope] is gone after it, and an unknown [x] is written literally. scope=global reads the outer
// x from inside a scope (2, 1, 2). scope=S names the enclosing scope s, ignoring case, so x=7 is
// seen there but not outside: "2772". An [if] condition with = assigns, so y+1 then gives 4.
TEST(MathTag, VariablesLiveInTheirScope) {
  const Case cases[] = {
      {"[math]x=5[/math][x]", "55"},
      {"[math]x=1/3[/math][x]", "0.3333333333333330.333333333333333"},
      {"[scope][math]x=1[/math][x][/scope][math]x[/math]|[x]", "11|[x]"},
      {"[math]x=2[/math][scope][math]x=1[/math][math scope=global]x[/math][/scope]", "212"},
      {"[math]x=2[/math][scope name=s][scope][math scope=S]x=7[/math][/scope][x][/scope][x]",
       "2772"},
      {"[math show=F]a=1;b=2[/math][listvariables type=math][name]=[value];[/listvariables]",
       "a=1;b=2;"},
      {"[if y=3][/if][math]y+1[/math]", "4"},
  };
  ExpectPages(cases);
}

// Only the integer part decides: 0.9 and -0.5 are false, -1 is true. Text before [then] is always
// written, an empty or unknown condition is false, and string comparison ignores case. Nested IFs
// keep their own THEN and ELSE. A THEN with no IF, or one left unclosed, gives ErrorText's format.
TEST(IfTag, BranchesFollowTheIntegerPart) {
  const Case cases[] = {
      {"[if 1]a[then]b[/then][else]c[/else][/if]", "ab"},
      {"[if 0]a[then]b[/then][else]c[/else][/if]", "ac"},
      {"[if 0.9][then]t[/then][else]f[/else][/if]", "f"},
      {"[if -0.5][then]t[/then][else]f[/else][/if]", "f"},
      {"[if -1][then]t[/then][else]f[/else][/if]", "t"},
      {"[if 2-1][then]t[/then][/if]", "t"},
      {"[if 1+2=3][then]t[/then][/if]", "t"},
      {"[if 3=1+2][then]t[/then][/if]", "t"},
      {"[if ][then]t[/then][else]f[/else][/if]", "f"},
      {"[if 1+][then]t[/then][else]f[/else][/if]", "t"},
      {"[if nosuch][then]t[/then][else]f[/else][/if]", "f"},
      {"[if expr=0][then]t[/then][else]f[/else][/if]", "f"},
      {"[if x=5][then]t[/then][/if][math]x[/math]", "t5"},
      {"[if \"ab\"=\"AB\"][then]same[/then][/if]", "same"},
      {"[if 1][else]x[/else]<[b][then]y[/then]>[/if]", "<[b]y>"},
      {"[if 1][if 0][then]a[/then][else]b[/else][/if][then]c[/then][/if]", "bc"},
      {"[if 0][then][if 1][then]x[/then][/if][/then]y[/if]", "y"},
      {"[then]x[/then]", "An unknown error occurred:<br>IfNotFound<br>THEN<br><br><br>"},
      {"[if 0][then]never closed",
       "An unknown error occurred:<br>MissingClosure<br>THEN<br><br><br>"},
  };
  ExpectPages(cases);
}

// Without spaces, = compares as numbers or as text ignoring case. "5 = 5" with spaces and a lone
// word are false, an empty condition is true, and HIDEIF inverts the result. A false SHOWIF skips
// everything inside it, nested tags included.
TEST(ShowIfTag, SplitComparisons) {
  const Case cases[] = {
      {"[showif 5=5.0]y[/showif]", "y"},
      {"[showif abc=ABC]y[/showif]", "y"},
      {"[showif 5 = 5]y[/showif]", ""},
      {"[showif 5!=5]y[/showif]", "y"},
      {"[showif x]y[/showif]", ""},
      {"[showif ]y[/showif]", "y"},
      {"[showif 9\\3]y[/showif][showif 10\\3]n[/showif]", "y"},
      {"[hideif 1=1]x[/hideif]", ""},
      {"[hideif 1=2]x[/hideif]", "x"},
      {"[showif expr=a<b]y[/showif]", "y"},
      {"[showif 1=2][showif 1=1]in[/showif][/showif]after", "after"},
      {"[showif 1=2]x", "An unknown error occurred:<br>MissingClosure<br>SHOWIF<br><br><br>"},
  };
  ExpectPages(cases);
}

// Matching ignores case unless case=T. Every matching CASE writes, and DEFAULT writes where it
// stands, even before a later match; text between cases in the body is written too.
TEST(SwitchTag, CaseAndDefault) {
  const Case cases[] = {
      {"[switch value=abc][case value=ABC]x[/case][/switch]", "x"},
      {"[switch value=abc&case=T][case value=ABC]x[/case][/switch]", ""},
      {"[switch value=a][case value=a]1[/case][case value=a]2[/case][default]d[/default][/switch]",
       "12"},
      {"[switch value=a][default]d[/default][case value=a]1[/case][/switch]", "d1"},
      {"[switch value=a][case value=b]1[/case][default]d[/default][/switch]", "d"},
      {"[switch value=a]<[case value=b]1[/case]>[/switch]", "<>"},
      {"[case value=a]x[/case]",
       "An unknown error occurred:<br>SwitchNotFound<br>CASE<br><br><br>"},
      {"[switch value=a][case]x[/case][/switch]",
       "An unknown error occurred:<br>CaseValueNotFound<br>CASE<br><br><br>"},
      {"[switch][case value=a]x[/case][/switch]",
       "An unknown error occurred:<br>SwitchValueNotFound<br>CASE<br><br><br>"},
  };
  ExpectPages(cases);
}

// Both ends are inclusive. A start past the end in the advance's direction, or an advance of 0,
// runs nothing; a step of 4 from 1 stops at 9. BREAK ends the loop after the rest of the current
// pass is written ("1.2!.", "a1"). An end at the int64 maximum completes without wrapping. Both an
// unusable start and a missing START loop from 1 here; only the missing one reports RequiredParam.
TEST(LoopTag, RangesIndexAndBreak) {
  const Case cases[] = {
      {"[loop start=1&end=3]([index])[/loop]", "(1)(2)(3)"},
      {"[loop start=3&end=1&advance=-1]([index])[/loop]", "(3)(2)(1)"},
      {"[loop start=3&end=1]([index])[/loop]", ""},
      {"[loop start=2&end=2]([index])[/loop]", "(2)"},
      {"[loop start=1&end=3&advance=0]([index])[/loop]", ""},
      {"[loop start=1&end=10&advance=4][index],[/loop]", "1,5,9,"},
      {"[loop start=1&end=5][index][showif [index]=2][break]![/showif].[/loop]", "1.2!."},
      {"[loop start=1&end=2][loop start=1&end=2][index][/loop]|[/loop]", "12|12|"},
      {"[math show=F]s=0[/math][loop start=1&end=3][math]s=s+[index][/math],[/loop]", "1,3,6,"},
      {"[loop start=9223372036854775806&end=9223372036854775807][index],[/loop]",
       "9223372036854775806,9223372036854775807,"},
      {"[loop start=x&end=2][index][/loop]", "12"},
      {"[loop end=2][index][/loop]",
       "An unknown error occurred:<br>RequiredParam<br>LOOP<br>START<br><br>12"},
      {"[loop start=1&end=2][break]a[index][/loop]", "a1"},
  };
  ExpectPages(cases);
}

}  // namespace
