// The application configuration and the page-serving rules, without a display.

#include <orvane/app/config.hpp>
#include <orvane/app/info_cmd.hpp>
#include <orvane/app/shell/builtins.hpp>
#include <orvane/app/shell/pages.hpp>
#include <orvane/app/shell/scripts.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

#include "support/shell_harness.hpp"

namespace config = orvane_app_lib::config;
namespace shell = orvane_app_lib::shell;

namespace {

// Reads the whole file in binary mode, so line endings are not translated and the comparison with
// decompressed table bytes is byte for byte.
std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every file under `dir` must be in `table` under "/" + its relative path and
// expand to exactly its bytes; the table holds nothing else.
void expect_table_mirrors(std::span<const config::PageFile> table, const std::filesystem::path& dir) {
  // Counts the regular files seen. The final check against `table.size()` then catches rows that
  // have no file behind them, given that table paths are distinct.
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    // Directories and other non-regular entries have no table row, so they are skipped and not
    // counted.
    if (!entry.is_regular_file()) continue;
    ++files;
    // `generic_string` uses forward slashes on every platform, so a file at `dir/i18n/en.json` is
    // looked up as `/i18n/en.json` on Windows too.
    const std::string path = "/" + entry.path().lexically_relative(dir).generic_string();
    const config::PageFile* f = config::find_page(table, path);
    // Inside this void helper, a failed ASSERT returns from the helper only, which ends the walk
    // at the first missing or undecodable file.
    ASSERT_NE(f, nullptr) << path;
    auto bytes = config::decompress(*f);
    ASSERT_TRUE(bytes) << path;
    EXPECT_EQ(*bytes, slurp(entry.path())) << path;
  }
  EXPECT_EQ(table.size(), files);
}

}  // namespace

// The build's version is CMake's project version; every reader shows that one.
TEST(AppConfig, TheShellTheAboutCardAndThePagesReadTheProjectsVersion) {
  // Reads the top-level CMakeLists.txt from the source root given by the `ORVANE_SOURCE_ROOT`
  // build definition, so the version comes from the build files and not from any generated header.
  std::ifstream in(std::filesystem::path(ORVANE_SOURCE_ROOT) / "CMakeLists.txt");
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::smatch m;
  // Captures the digits and dots after `project(orvane VERSION `. If the pattern is missing, the
  // test stops here instead of comparing against an empty match.
  ASSERT_TRUE(std::regex_search(text, m, std::regex(R"(project\(orvane VERSION ([0-9.]+))")));
  const std::string project = m[1];
  // Pinning the literal as well makes a version bump fail this test, and
  // `IdentityWindowAndPolicyAreTheConfiguredOnes`, until the expectations are updated with it.
  EXPECT_EQ(project, "0.5.2");
  EXPECT_EQ(config::generate_context().identity.version, project);
  EXPECT_EQ(orvane_app_lib::kAppVersion, project);
  // The first injected script must carry the version as a quoted `version: '0.5.2'` literal. The
  // emptiness check comes first so that indexing `[0]` cannot read past the end.
  ASSERT_FALSE(shell::injected_scripts().empty());
  EXPECT_NE(shell::injected_scripts()[0].find("version: '" + project + "'"), std::string_view::npos);
}

TEST(AppConfig, IdentityWindowAndPolicyAreTheConfiguredOnes) {
  const config::Context c = config::generate_context();
  EXPECT_EQ(c.identity.product_name, "Orvane");
  EXPECT_EQ(c.identity.version, "0.5.2");
  EXPECT_EQ(c.identity.semver, (config::SemVer{0, 5, 2}));
  // The identifier must be at least three lowercase, dot-separated words: `a.b.c` matches, while
  // `a.b` or anything with digits or capitals does not.
  EXPECT_TRUE(std::regex_match(std::string(c.identity.identifier), std::regex(R"([a-z]+(\.[a-z]+){2,})")));

  ASSERT_EQ(c.windows.size(), 1u);
  const config::WindowConfig& w = c.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.page, "index.html");
  EXPECT_EQ(w.title, "Orvane");
  EXPECT_EQ(w.width, 760);
  EXPECT_EQ(w.height, 600);
  EXPECT_EQ(w.min_width, 520);
  EXPECT_EQ(w.min_height, 420);
  EXPECT_TRUE(w.centered);
  EXPECT_FALSE(w.visible);
  EXPECT_TRUE(w.file_drop);
  EXPECT_FALSE(w.zoom_hotkeys);

  // This is the base policy. `PolicyGetsHashesAndANonce` shows `page_policy` adding script hashes
  // and a style nonce to it per page.
  EXPECT_EQ(c.csp,
            "default-src 'self'; img-src 'self' data:; media-src 'self' data:; font-src 'self' data:; "
            "style-src 'self' 'unsafe-inline'; script-src 'self'; base-uri 'none'; form-action 'none'");
}

TEST(AppConfig, SemverParsesOnlyPlainTriples) {
  struct Row {
    const char* text;
    std::optional<config::SemVer> want;
  };
  // Only exact `N.N.N` is accepted: two or four parts, a leading zero, a sign, an empty part,
  // trailing whitespace and a part too large to hold are all refused.
  const Row rows[] = {{"0.5.2", config::SemVer{0, 5, 2}},
                      {"10.0.31", config::SemVer{10, 0, 31}},
                      {"0.5", std::nullopt},
                      {"0.5.2.1", std::nullopt},
                      {"01.2.3", std::nullopt},
                      {"1.-2.3", std::nullopt},
                      {"1..3", std::nullopt},
                      {"", std::nullopt},
                      {"1.2.3 ", std::nullopt},
                      {"99999999999.0.0", std::nullopt}};
  // `std::optional` equality compares the parsed triple when both sides hold one, and treats two
  // `nullopt` values as equal.
  for (const Row& r : rows) EXPECT_EQ(config::parse_semver(r.text), r.want) << r.text;
}

TEST(AppConfig, AccessListGrantsTheShellCommandsToMainOnly) {
  const config::Context c = config::generate_context();
  // Walks every command of every builtin group. The `manual` window is granted none of them, and
  // the label match is case-sensitive, so `Main` gets nothing.
  for (const shell::BuiltinGroup& g : shell::builtin_groups) {
    for (std::string_view cmd : g.commands) {
      EXPECT_FALSE(c.access.allows("manual", cmd)) << cmd;
      // Emitting events is the one builtin that even `main` is denied. Listening stays allowed, as
      // checked after the loop.
      if (cmd == "shell:event|emit") {
        EXPECT_FALSE(c.access.allows("main", cmd)) << "no page emits the core's events";
        continue;
      }
      EXPECT_TRUE(c.access.allows("main", cmd)) << cmd;
      EXPECT_FALSE(c.access.allows("Main", cmd)) << cmd;
    }
  }
  EXPECT_TRUE(c.access.allows("main", "shell:event|listen"));
  // The application's own page commands are outside the list.
  EXPECT_FALSE(c.access.allows("main", "get_status"));
  // Every allow entry names exactly one window, and that window is `main`.
  for (const config::AccessEntry& e : c.access.allow) {
    ASSERT_EQ(e.windows.size(), 1u);
    EXPECT_EQ(e.windows[0], "main");
  }
}

TEST(AppConfig, ScriptHashesAreThoseOfTheInjectedScripts) {
  const config::Context c = config::generate_context();
  // There is one hash per injected script, in whatever order `script_hashes` lists them.
  ASSERT_EQ(c.script_hashes.size(), shell::injected_scripts().size());
  for (const std::string& h : c.script_hashes) {
    // 53 characters are 2 quotes, 7 for `sha256-`, 43 base64 characters and the closing `=`
    // padding of a 32-byte digest.
    EXPECT_EQ(h.size(), 53u) << h;
    EXPECT_TRUE(std::regex_match(h, std::regex(R"('sha256-[A-Za-z0-9+/]{43}=')"))) << h;
  }
  // The SHA-256 of "abc", a known vector.
  EXPECT_EQ(config::script_hash("abc"), "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='");
  // No page has inline scripts of its own, so every per-page hash list is empty.
  for (const auto& [page, hashes] : c.inline_script_hashes) EXPECT_TRUE(hashes.empty()) << page;
}

TEST(AppConfig, DefaultIconIsTheMarkOnARoundedSquare) {
  const config::Icon icon = config::default_icon();
  ASSERT_EQ(icon.width, 32u);
  ASSERT_EQ(icon.height, 32u);
  // 32 × 32 pixels × 4 bytes of RGBA gives 4096 bytes.
  ASSERT_EQ(icon.rgba.size(), 4096u);
  auto px = [&](unsigned x, unsigned y) {
    // Pixels are stored row-major, 4 bytes each. For example, (7, 15) starts at byte (15·32 + 7)·4
    // = 1948.
    const std::uint8_t* p = &icon.rgba[(y * 32 + x) * 4];
    return std::array<int, 4>{p[0], p[1], p[2], p[3]};
  };
  // Rounded corners are transparent; the square is near-black and opaque.
  for (auto [x, y] : {std::pair{0u, 0u}, {31u, 0u}, {0u, 31u}, {31u, 31u}}) EXPECT_EQ(px(x, y)[3], 0);
  EXPECT_EQ(px(16, 2), (std::array<int, 4>{0x17, 0x18, 0x1F, 255}));
  EXPECT_EQ(px(2, 16), (std::array<int, 4>{0x17, 0x18, 0x1F, 255}));
  // Inside the capsule between two bars: violet. On the middle bar: light.
  EXPECT_EQ(px(7, 15), (std::array<int, 4>{0x64, 0x61, 0xE0, 255}));
  EXPECT_EQ(px(11, 16), (std::array<int, 4>{0x64, 0x61, 0xE0, 255}));
  const auto bar = px(15, 16);
  EXPECT_GT(bar[0], 0xE0);
  EXPECT_EQ(bar[3], 255);
  // Drawn the same every time, and symmetric left to right.
  EXPECT_EQ(config::default_icon().rgba, icon.rgba);
  // Columns 0–15 are compared with their mirror columns 31–0, which covers all 32 columns of every
  // row.
  for (unsigned y = 0; y < 32; ++y)
    for (unsigned x = 0; x < 16; ++x) EXPECT_EQ(px(x, y), px(31 - x, y)) << x << "," << y;
}

TEST(PageFiles, TablesMirrorTheirFoldersAndExpandExactly) {
  // The fixture table must match the fixtures folder exactly, using the same rules that
  // `expect_table_mirrors` applies.
  expect_table_mirrors(orvane_app_tests::fixture_page_files(), ORVANE_APP_FIXTURES);
  // The product's table: the pages' own files (not their tests) and the web font.
  const auto ui = config::ui_page_files();
  const char* own[] = {"/index.html",    "/manual.html",
                       "/manual.js",     "/i18n.js",
                       "/i18n/en.json",  "/i18n/ar.json",
                       "/i18n/es.json",  "/i18n/fr.json",
                       "/i18n/qps.json", "/i18n/translation-provenance.json"};
  for (const char* path : own) {
    const config::PageFile* f = config::find_page(ui, path);
    ASSERT_NE(f, nullptr) << path;
    // `path + 1` skips the leading `/`. Joining a path that starts with `/` would replace the
    // `ORVANE_APP_UI` base instead of extending it.
    EXPECT_EQ(config::decompress(*f).value(), slurp(std::filesystem::path(ORVANE_APP_UI) / (path + 1)))
        << path;
  }
  // The script is joined from its files at build time.
  const config::PageFile* script = config::find_page(ui, "/app.js");
  ASSERT_NE(script, nullptr);
  // `app.js` is compared with the joined output file named by `ORVANE_APP_SCRIPT`, not with any
  // single source file.
  EXPECT_EQ(config::decompress(*script).value(), slurp(ORVANE_APP_SCRIPT));
  // The module list used to build the joined script is not itself served.
  EXPECT_EQ(config::find_page(ui, "/script/modules.txt"), nullptr);
  for (const char* path :
       {"/fonts/noto-nastaliq-urdu-arabic-400-normal.woff2", "/fonts/OFL-noto-nastaliq-urdu.txt"})
    EXPECT_NE(config::find_page(ui, path), nullptr) << path;
  // `wOF2` is the WOFF2 file signature, so the font survives compression and expansion intact.
  EXPECT_EQ(config::decompress(*config::find_page(ui, "/fonts/noto-nastaliq-urdu-arabic-400-normal.woff2"))
                ->substr(0, 4),
            "wOF2");
  // 13 = the 10 own files + `app.js` + the 2 font files, so nothing else is packed, including the
  // page tests.
  EXPECT_EQ(ui.size(), 13u);
  EXPECT_EQ(config::find_page(ui, "/tests/logic.test.js"), nullptr);
}

TEST(PageFiles, LookupIsExactAndDamageIsNotServed) {
  const auto table = orvane_app_tests::fixture_page_files();
  // Lookup is exact string equality on the stored key: no leading-slash insertion, case folding,
  // trimming, or `.`/`..` resolution, and directories have no entry.
  for (const char* miss : {"index.html", "/INDEX.html", "/index.html ", "/", "", "/i18n/", "/i18n",
                           "/../index.html", "/./index.html", "/nope.html"})
    EXPECT_EQ(config::find_page(table, miss), nullptr) << miss;
  ASSERT_NE(config::find_page(table, "/i18n/en.json"), nullptr);

  const config::PageFile* f = config::find_page(table, "/index.html");
  ASSERT_NE(f, nullptr);
  std::vector<unsigned char> broken(f->compressed.begin(), f->compressed.end());
  // Flipping bits in a middle byte must make `decompress` fail instead of returning altered bytes.
  broken[broken.size() / 2] ^= 0x5a;
  EXPECT_FALSE(config::decompress({f->path, broken, f->size}));
  // Dropping the last 3 bytes gives a truncated stream, which must also fail.
  std::vector<unsigned char> cut(f->compressed.begin(), f->compressed.end() - 3);
  EXPECT_FALSE(config::decompress({f->path, cut, f->size}));
  // A recorded size that does not match is damage too, either way.
  EXPECT_FALSE(config::decompress({f->path, f->compressed, f->size - 1}));
  EXPECT_FALSE(config::decompress({f->path, f->compressed, f->size + 1}));
}

TEST(PageServing, TypesByExtension) {
  struct Row {
    const char* path;
    const char* type;
  };
  // The type comes from the extension of the last path segment only. `/.js` counts as having no
  // extension, `/a.json/readme` is judged by `readme`, and anything unmatched becomes
  // `text/plain`.
  const Row rows[] = {{"/index.html", "text/html"},
                      {"/app.js", "text/javascript"},
                      {"/i18n/en.json", "application/json"},
                      {"/fonts/x.woff2", "font/woff2"},
                      {"/fonts/OFL.txt", "text/plain"},
                      {"/pixel.png", "image/png"},
                      {"/noext", "text/plain"},
                      {"/.js", "text/plain"},
                      {"/a.json/readme", "text/plain"},
                      {"/style.css", "text/css"}};
  for (const Row& r : rows) EXPECT_EQ(shell::mime_type(r.path), r.type) << r.path;
}

TEST(PageServing, OwnOriginIsExactlyAppLocalhost) {
  // Only the lowercase `app` scheme with host exactly `localhost` followed by `/` counts as the
  // app's own origin. Query and fragment are allowed after the path.
  for (const char* yes :
       {"app://localhost/", "app://localhost/index.html", "app://localhost/i18n/en.json?x#y"})
    EXPECT_TRUE(shell::is_own_url(yes)) << yes;
  for (const char* no :
       {"app://localhost", "app://localhost.evil/", "app://evil/index.html", "app://user@localhost/",
        "app://localhost:8080/", "http://localhost/", "file:///index.html", "about:blank", "data:text/html,x",
        " app://localhost/", "APP://localhost/"})
    EXPECT_FALSE(shell::is_own_url(no)) << no;
  // `page_url` puts exactly one `/` between the origin and the page, whether or not the argument
  // starts with one.
  EXPECT_EQ(shell::page_url("index.html"), "app://localhost/index.html");
  EXPECT_EQ(shell::page_url("/i18n/en.json"), "app://localhost/i18n/en.json");
}

TEST(PageServing, PolicyGetsHashesAndANonce) {
  const std::vector<std::string> hashes = {"'sha256-AAA='", "'sha256-BBB='"};
  // The nonce is appended to `style-src` and the hashes to `script-src`, after the values already
  // there. Every other directive keeps its text and its place.
  EXPECT_EQ(shell::page_policy(config::content_security_policy, hashes, "N0nce"),
            "default-src 'self'; img-src 'self' data:; media-src 'self' data:; font-src 'self' data:; "
            "style-src 'self' 'unsafe-inline' 'nonce-N0nce'; script-src 'self' 'sha256-AAA=' 'sha256-BBB='; "
            "base-uri 'none'; form-action 'none'");
  // Missing directives are added; stray separators are dropped.
  EXPECT_EQ(shell::page_policy("default-src 'none';; ", hashes, "n"),
            "default-src 'none'; script-src 'self' 'sha256-AAA=' 'sha256-BBB='; style-src 'self' 'nonce-n'");
  // A directive that only starts like another is not it.
  EXPECT_EQ(shell::page_policy("script-src-elem 'self'", {}, "n"),
            "script-src-elem 'self'; style-src 'self' 'nonce-n'");
}

TEST(PageServing, StyleNonceReplacesThePlaceholderInStyleTagsOnly) {
  struct Row {
    const char* html;
    const char* want;
  };
  // The marker is swapped for `nonce="XY"` only inside `<style` tags, matched case-insensitively.
  // It stays in other tags, in `<styles`, in text without tags and in empty input, and an
  // unterminated `<style` tag is still rewritten.
  const Row rows[] = {
      {"<style data-shell-style-nonce>a{}</style>", "<style nonce=\"XY\">a{}</style>"},
      {"<STYLE media=\"all\" data-shell-style-nonce>a{}</STYLE>",
       "<STYLE media=\"all\" nonce=\"XY\">a{}</STYLE>"},
      {"<p data-shell-style-nonce>x</p><style>a{}</style>",
       "<p data-shell-style-nonce>x</p><style>a{}</style>"},
      {"<styles data-shell-style-nonce>", "<styles data-shell-style-nonce>"},
      {"no tags at all", "no tags at all"},
      {"<style data-shell-style-nonce", "<style nonce=\"XY\""},
      {"", ""},
  };
  for (const Row& r : rows) EXPECT_EQ(shell::insert_style_nonce(r.html, "XY"), r.want) << r.html;
}
