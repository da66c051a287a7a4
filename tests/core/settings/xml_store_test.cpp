// How "Kestrel.xml" is written when the folder holds surprises: special files,
// stale backups, planted temporary files, absurdly deep documents and values
// that XML cannot carry.

#include "settings/xml_store.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "scratch_folder.h"
#include "settings/system_settings.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* FileName = "Kestrel.xml";
const std::string Replacement = "\xEF\xBF\xBD";  // U+FFFD

// Sorted names of the folder's entries, used to show that a save left no extra file behind.
std::vector<std::string> Listing(const TScratchFolder& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder.Path())) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// The permission bits of the file a path leads to, following links; the setuid, setgid and sticky
// bits are kept by the mask 07777.
mode_t Mode(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// The code point at text[i] and its length, or nothing for bytes that are not
// well-formed UTF-8.
std::optional<std::pair<char32_t, size_t>> DecodeAt(const std::string& text, size_t i) {
  const auto b0 = static_cast<unsigned char>(text[i]);
  if (b0 < 0x80) return std::pair<char32_t, size_t>(b0, 1);
  // The lead byte fixes the length: F0 and above gives 4, E0 and above gives 3, anything else 2.
  // Lead bytes 80 to C1 and above F4 are refused, as is a sequence that runs past the end.
  size_t length = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : 2;
  if (b0 < 0xC2 || b0 > 0xF4 || i + length > text.size()) return std::nullopt;
  // The lead byte keeps only its payload bits: 0x7F >> 2 = 0x1F for two bytes, 0x0F for three,
  // 0x07 for four.
  char32_t cp = b0 & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) {
    const auto b = static_cast<unsigned char>(text[i + k]);
    if ((b & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (b & 0x3F);
  }
  const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  // An overlong form falls below the least value for its length; for example C0 AF gives 0x2F,
  // which is under 0x80. Surrogates and values past U+10FFFF are refused as well.
  if (cp < least[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  return std::pair<char32_t, size_t>(cp, length);
}

// Tab, LF, CR and the listed ranges; this leaves out the other C0 controls, surrogates, U+FFFE and
// U+FFFF.
bool IsXmlChar(char32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

// What a strict XML 1.0 parser insists on beyond what pugixml checks: UTF-8
// throughout, only characters XML allows (also as references), each
// attribute once per element, no "--" inside a comment.
void ExpectWellFormedXml(const std::string& text) {
  // The declaration must begin the text exactly.
  ASSERT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", 0), 0u);
  for (size_t i = 0; i < text.size();) {
    const auto decoded = DecodeAt(text, i);
    ASSERT_TRUE(decoded) << "bad UTF-8 at offset " << i;
    ASSERT_TRUE(IsXmlChar(decoded->first)) << "character " << uint32_t(decoded->first) << " at offset " << i;
    i += decoded->second;
  }
  // Numeric character references are checked too, decimal or hexadecimal after &#x, because the
  // byte scan above sees only their digits.
  for (size_t at = text.find("&#"); at != std::string::npos; at = text.find("&#", at + 2)) {
    const bool hex = text[at + 2] == 'x';
    const size_t end = text.find(';', at);
    ASSERT_NE(end, std::string::npos);
    const std::string digits = text.substr(at + 2 + hex, end - at - 2 - hex);
    ASSERT_TRUE(IsXmlChar(char32_t(std::stoul(digits, nullptr, hex ? 16 : 10)))) << text.substr(at, 12);
  }
  pugi::xml_document document;
  const auto parsed =
      document.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_comments);
  ASSERT_TRUE(parsed) << parsed.description() << " at " << parsed.offset;
  int elements = 0;
  // Besides comments, the document may hold exactly one element, the root.
  for (pugi::xml_node node : document.children()) {
    EXPECT_TRUE(node.type() == pugi::node_element || node.type() == pugi::node_comment);
    elements += node.type() == pugi::node_element;
  }
  EXPECT_EQ(elements, 1);
  // Deep documents are walked without recursion.
  for (pugi::xml_node node = document.first_child(); node;) {
    if (node.type() == pugi::node_comment) {
      const std::string comment = node.value();
      EXPECT_EQ(comment.find("--"), std::string::npos) << comment;
      // A comment ending in '-' would form "--->" with the closing marker.
      EXPECT_TRUE(comment.empty() || comment.back() != '-') << comment;
    }
    std::set<std::string> names;
    for (pugi::xml_attribute attribute : node.attributes())
      EXPECT_TRUE(names.insert(attribute.name()).second) << "attribute " << attribute.name() << " twice";
    if (node.first_child()) {
      node = node.first_child();
      continue;
    }
    while (node && !node.next_sibling()) node = node.parent();
    if (node) node = node.next_sibling();
  }
}

class XmlStoreFileTest : public ::testing::Test {
 protected:
  std::unique_ptr<TSystemSettings> Open() const {
    return std::make_unique<TSystemSettings>(Folder.File(FileName));
  }
  TScratchFolder Folder;
};

// ---------------------------------------------------------------------------
// Only a regular file is ever replaced.

enum class TNodeKind { Fifo, Socket, Device, Folder };

// Makes a node of the kind; false when this system does not let us.
bool MakeNode(TNodeKind kind, const std::string& path) {
  // Returns false when the system call fails, leaving errno for the caller's message.
  switch (kind) {
    case TNodeKind::Fifo: return ::mkfifo(path.c_str(), 0644) == 0;
    case TNodeKind::Device:  // a copy of /dev/null
      return ::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    case TNodeKind::Folder: return ::mkdir(path.c_str(), 0755) == 0;
    case TNodeKind::Socket: {
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      // sun_path must hold the path and its terminating NUL, so a path as long as the array is
      // refused.
      if (path.size() >= sizeof address.sun_path) return false;
      std::strcpy(address.sun_path, path.c_str());
      const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
      if (fd >= 0) ::close(fd);  // the socket file stays
      return bound;
    }
  }
  return false;
}

// The S_IFMT type that an lstat of the made node must still show afterwards.
mode_t NodeType(TNodeKind kind) {
  switch (kind) {
    case TNodeKind::Fifo: return S_IFIFO;
    case TNodeKind::Socket: return S_IFSOCK;
    case TNodeKind::Device: return S_IFCHR;
    case TNodeKind::Folder: return S_IFDIR;
  }
  return 0;
}

TEST(XmlStoreSpecialFiles, AreNeitherReadNorReplaced) {
  const std::pair<TNodeKind, const char*> kinds[] = {
      {TNodeKind::Fifo, "FIFO"},
      {TNodeKind::Socket, "socket"},
      {TNodeKind::Device, "device"},
      {TNodeKind::Folder, "folder"},
  };
  for (const auto& [kind, kindName] : kinds) {
    for (const bool throughLink : {false, true}) {
      SCOPED_TRACE(std::string(kindName) + (throughLink ? " behind a symbolic link" : ""));
      TScratchFolder folder;
      const std::string node = folder.File(throughLink ? "node" : FileName);
      if (!MakeNode(kind, node)) {
        if (kind == TNodeKind::Device) continue;  // needs root and a file system that allows it
        FAIL() << "cannot make the node: " << std::strerror(errno);
      }
      if (throughLink) fs::create_symlink("node", folder.File(FileName));
      // The listing is taken before the settings are opened, so any temporary file or backup shows
      // up as a difference.
      const auto before = Listing(folder);
      {
        TSystemSettings settings(folder.File(FileName));
        EXPECT_NE(settings.LoadProblem(), "");
        settings.WriteString("Memory", "RomSize", "16KB");
        EXPECT_FALSE(settings.Save());
        // The error names the node itself even when it is reached through the link. No backup name
        // is offered because the node is not moved aside.
        EXPECT_NE(settings.LastError().find("not a regular file"), std::string::npos) << settings.LastError();
        EXPECT_NE(settings.LastError().find(node), std::string::npos) << settings.LastError();
        EXPECT_TRUE(settings.Changed());
        EXPECT_EQ(settings.SaveFailure().Kind, TXmlFileProblem::TKind::NotRegularFile);
        EXPECT_EQ(settings.BackupFileName(), "") << "not ours to keep aside";
      }
      struct stat info {};
      // lstat is used so the entry's own type is seen.
      ASSERT_EQ(::lstat(node.c_str(), &info), 0);
      EXPECT_EQ(info.st_mode & S_IFMT, NodeType(kind));
      EXPECT_EQ(fs::is_symlink(folder.File(FileName)), throughLink);
      EXPECT_EQ(Listing(folder), before) << "no temporary file or backup left behind";
    }
  }
}

// A link is kept and the file it leads to is written, also when that file
// does not exist yet or the link leads through another link.
TEST_F(XmlStoreFileTest, SymbolicLinksAreWrittenThrough) {
  fs::create_directory(Folder.File("real"));
  // The chain runs Kestrel.xml to middle to real/settings.xml, and the last does not exist yet.
  // The save creates it, and both links stay.
  fs::create_symlink("real/settings.xml", Folder.File("middle"));
  fs::create_symlink("middle", Folder.File(FileName));
  {
    auto settings = Open();
    EXPECT_EQ(settings->LoadProblem(), "");
    settings->WriteInteger("Fdd0", "Tracks", 40);
    ASSERT_TRUE(settings->Save()) << settings->LastError();
  }
  EXPECT_TRUE(fs::is_symlink(Folder.File(FileName)));
  EXPECT_TRUE(fs::is_symlink(Folder.File("middle")));
  EXPECT_NE(Folder.Read("real/settings.xml").find("<Tracks Value=\"40\" />"), std::string::npos);
  EXPECT_EQ(Listing(Folder), (std::vector<std::string>{FileName, "middle", "real"}));
  auto settings = Open();
  EXPECT_EQ(settings->ReadInteger("Fdd0", "Tracks", 80), 40);
}

// ---------------------------------------------------------------------------
// Permissions and backups.

class TUmask {
 public:
  // umask returns the previous mask, which the destructor puts back.
  explicit TUmask(mode_t mask) : Previous_(::umask(mask)) {}
  ~TUmask() { ::umask(Previous_); }

 private:
  mode_t Previous_;
};

TEST_F(XmlStoreFileTest, TheOwnerCanAlwaysReadAndWriteTheNewFile) {
  struct TCase {
    const char* Name;
    std::optional<std::string> OldContent;
    mode_t OldMode;
    mode_t Umask;
    mode_t Expected;
  };
  // The new file keeps the old file's mode when one existed, else the mode the umask allows from
  // 0666, and owner read and write are always added. So umask 0277 gives 0400 plus 0200 = 0600,
  // 0444 becomes 0644, and 0 becomes 0600.
  const TCase cases[] = {
      {"new file, usual umask", std::nullopt, 0, 022, 0644},
      {"new file, umask without owner write", std::nullopt, 0, 0277, 0600},
      {"old file read-only for all", "<CONFIG/>", 0444, 022, 0644},
      {"old file group-shared", "<CONFIG/>", 0660, 077, 0660},
      {"old file without any permission", "<CONFIG/>", 0, 022, 0600},
      {"broken old file without any permission", "<CONFIG>", 0, 022, 0600},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Both files are removed so each case starts from its own state.
    fs::remove(Folder.File(FileName));
    fs::remove(Folder.File(std::string(FileName) + ".bak"));
    if (c.OldContent) {
      Folder.Write(FileName, *c.OldContent);
      ASSERT_EQ(::chmod(Folder.File(FileName).c_str(), c.OldMode), 0);
    }
    {
      TUmask mask(c.Umask);
      auto settings = Open();
      settings->WriteString("Memory", "RamSize", "512KB");
      ASSERT_TRUE(settings->Save()) << settings->LastError();
    }
    EXPECT_EQ(Mode(Folder.File(FileName)), c.Expected);
    auto settings = Open();
    EXPECT_EQ(settings->LoadProblem(), "");
    EXPECT_EQ(settings->ReadString("Memory", "RamSize", ""), "512KB");
  }
}

TEST_F(XmlStoreFileTest, ExistingBackupsAreNeverDestroyed) {
  const std::string bak = std::string(FileName) + ".bak";
  Folder.Write(bak, "the user's first settings");
  Folder.Write(bak + ".1", "the user's second settings");
  int next = 2;
  for (const char* broken : {"<CONFIG><Memory>", "<OTHER/>", "\x01\x02"}) {
    SCOPED_TRACE(broken);
    Folder.Write(FileName, broken);
    ::chmod(Folder.File(FileName).c_str(), 0);
    {
      auto settings = Open();
      EXPECT_NE(settings->LoadProblem(), "");
      // Taken backup names are skipped: .bak and .bak.1 exist, so the first broken file goes to
      // .bak.2, the next to .bak.3, and so on, one per pass.
      EXPECT_EQ(settings->BackupFileName(), Folder.File(bak + "." + std::to_string(next++)));
      settings->WriteString("Memory", "RomSize", "4KB");
    }
    // And the run after: the new file loads, nothing more is kept aside.
    {
      auto settings = Open();
      EXPECT_EQ(settings->LoadProblem(), "");
      EXPECT_EQ(settings->ReadString("Memory", "RomSize", ""), "4KB");
      settings->WriteString("Memory", "RomSize", "8KB");
    }
  }
  EXPECT_EQ(Folder.Read(bak), "the user's first settings");
  EXPECT_EQ(Folder.Read(bak + ".1"), "the user's second settings");
  EXPECT_EQ(Folder.Read(bak + ".2"), "<CONFIG><Memory>");
  EXPECT_EQ(Folder.Read(bak + ".3"), "<OTHER/>");
  EXPECT_EQ(Folder.Read(bak + ".4"), "\x01\x02");
  // Six entries: the target, .bak, and .bak.1 through .bak.4.
  EXPECT_EQ(Listing(Folder).size(), 6u) << "no temporary file left behind";
}

// A settings file is small: anything beyond the limit is refused by its size
// alone, never read (a sparse gigabyte costs nothing here, but reading it
// would), and kept aside like any unusable file.
TEST_F(XmlStoreFileTest, OversizedFilesAreRefusedUnreadAndKeptAside) {
  // The comment is left open so the padding can lie inside it; head plus spaces plus tail makes a
  // well-formed file of exactly the wanted size.
  const std::string head = "<CONFIG><Memory><RomSize Value=\"4KB\"/></Memory><!--";
  const std::string tail = "--></CONFIG>";
  const struct {
    uint64_t Size;
    bool Loads;
  } cases[] = {
      {TXmlStore::MaxFileSize, true},
      {TXmlStore::MaxFileSize + 1, false},
      {uint64_t(1) << 30, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Size);
    TScratchFolder folder;
    const std::string file = folder.File(FileName);
    folder.Write(FileName, head);
    // Spaces up to the size, written only where the file must be well-formed.
    ASSERT_EQ(::truncate(file.c_str(), off_t(c.Size)), 0);
    // For sizes over the limit the file stays head plus zero bytes from the extension, so it would
    // not parse either. The TooLarge kind shows that the size check decides first.
    if (c.Loads) {
      std::string text = head + std::string(c.Size - head.size() - tail.size(), ' ') + tail;
      folder.Write(FileName, text);
    }
    TSystemSettings settings(file);
    if (c.Loads) {
      EXPECT_EQ(settings.LoadProblem(), "");
      EXPECT_EQ(settings.ReadString("Memory", "RomSize", ""), "4KB");
      continue;
    }
    EXPECT_EQ(settings.LoadFailure().Kind, TXmlFileProblem::TKind::TooLarge);
    EXPECT_NE(settings.LoadProblem().find(file), std::string::npos) << settings.LoadProblem();
    EXPECT_EQ(settings.ReadString("Memory", "RomSize", "dflt"), "dflt");
    // The refused file still gets a backup name and is moved aside whole: the .bak has the full
    // size, while the new file is small.
    EXPECT_EQ(settings.BackupFileName(), file + ".bak");
    settings.WriteString("Memory", "RamSize", "128KB");
    ASSERT_TRUE(settings.Save()) << settings.LastError();
    EXPECT_EQ(fs::file_size(file + ".bak"), c.Size);
    EXPECT_LT(fs::file_size(file), 1000u);
  }
}

// ---------------------------------------------------------------------------
// The temporary file.

TEST_F(XmlStoreFileTest, APlantedTemporaryFileIsNeitherUsedNorWrittenThrough) {
  // A hard link or a symbolic link named Kestrel.xml.tmp leads to victim. The save must make its
  // own temporary file and leave both the planted entry and the victim as they were.
  const std::string planted = std::string(FileName) + ".tmp";
  for (const bool hardLink : {true, false}) {
    SCOPED_TRACE(hardLink ? "hard link" : "symbolic link");
    fs::remove(Folder.File(planted));
    Folder.Write("victim", "precious");
    if (hardLink)
      fs::create_hard_link(Folder.File("victim"), Folder.File(planted));
    else
      fs::create_symlink("victim", Folder.File(planted));
    {
      auto settings = Open();
      settings->WriteBoolean("Terminal", "LocalEcho", hardLink);
      ASSERT_TRUE(settings->Save()) << settings->LastError();
    }
    EXPECT_EQ(Folder.Read("victim"), "precious");
    EXPECT_EQ(fs::is_symlink(Folder.File(planted)), !hardLink);
    // The planted name is still there after the save, neither removed nor reused.
    EXPECT_EQ(Listing(Folder), (std::vector<std::string>{FileName, planted, "victim"}));
    // LocalEcho is written as hardLink, so each pass reads back the value opposite to the default
    // it passes.
    EXPECT_EQ(Open()->ReadBoolean("Terminal", "LocalEcho", !hardLink), hardLink);
  }
}

// ---------------------------------------------------------------------------
// Size of what is written.

TEST(XmlStoreLayout, IndentationStopsGrowingBelowTheKeyLevels) {
  TXmlStore store;
  ASSERT_TRUE(store.OpenKey("A/B/C/D/E/F", true));
  store.SetAttribute("Value", "x");
  // Indentation grows by two spaces per level only down to D; E and F stay at D's eight spaces, so
  // line width stays bounded however deep the keys go.
  EXPECT_EQ(store.DocumentText(),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<CONFIG>\n"
            "  <A>\n"
            "    <B>\n"
            "      <C>\n"
            "        <D>\n"
            "        <E>\n"
            "        <F Value=\"x\" />\n"
            "        </E>\n"
            "        </D>\n"
            "      </C>\n"
            "    </B>\n"
            "  </A>\n"
            "</CONFIG>\n");
}

TEST_F(XmlStoreFileTest, DeeplyNestedDocumentsLoadAndSaveInLinearSpace) {
  // If indentation grew with every level, the output would grow with the square of the depth. The
  // bound of ten times the input size checks that it stays linear.
  constexpr size_t Depth = 100000;
  std::string deep = "<CONFIG>";
  for (size_t i = 0; i < Depth; ++i) deep += "<d>";
  deep += "<Core Value=\"kept\"/>";
  for (size_t i = 0; i < Depth; ++i) deep += "</d>";
  deep += "</CONFIG>";
  Folder.Write(FileName, deep);
  {
    auto settings = Open();
    EXPECT_EQ(settings->LoadProblem(), "");
    settings->WriteString("Memory", "RomSize", "32KB");
    bool saved = false;
    // Save must return rather than throw, even at this depth.
    EXPECT_NO_THROW(saved = settings->Save());
    ASSERT_TRUE(saved) << settings->LastError();
  }
  const std::string written = Folder.Read(FileName);
  EXPECT_LT(written.size(), 10 * deep.size());
  ExpectWellFormedXml(written);
  // Nothing was lost on the way.
  pugi::xml_document document;
  ASSERT_TRUE(document.load_string(written.c_str()));
  pugi::xml_node node = document.child("CONFIG").child("d");
  size_t depth = 0;
  // depth counts the d levels below the first one, so depth + 1 is the total; the Core element
  // must still be at the bottom.
  for (; node.child("d"); node = node.child("d")) ++depth;
  EXPECT_EQ(depth + 1, Depth);
  EXPECT_STREQ(node.child("Core").attribute("Value").value(), "kept");
  EXPECT_EQ(Open()->ReadString("Memory", "RomSize", ""), "32KB");
}

// ---------------------------------------------------------------------------
// What cannot be written as XML 1.0 in UTF-8 is replaced by U+FFFD.

TEST_F(XmlStoreFileTest, ValuesXmlCannotCarryComeBackAsReplacementCharacters) {
  // In the expected texts '?' stands for U+FFFD.
  const std::pair<std::string, std::string> cases[] = {
      {"Jörg € 𝄞 \xEF\xBF\xBD", "Jörg € 𝄞 ?"},
      {"\t<&>\"' \r\n\x7F", "\t<&>\"' \r\n\x7F"},  // DEL is a character XML allows
      {"a\x01"
       "b\x1F"
       "c\x0B",
       "a?b?c?"},
      {"\xFF\xFE", "??"},
      {"\xC0\xAF", "??"},                  // overlong
      {"\xED\xA0\x80", "???"},             // a surrogate
      {"\xF4\x90\x80\x80", "????"},        // beyond U+10FFFF
      {"x\xE2\x82", "x?"},                 // cut short at the end
      {"\xE2\x82y\xF0\x9F\x98", "?y?"},    // cut short in the middle and at the end
      {"\x80z", "?z"},                     // a lone continuation byte
      {"\xEF\xBF\xBE\xEF\xBF\xBF", "??"},  // U+FFFE and U+FFFF are no characters
  };
  // Key names K0, K1 and so on hold one value per case in the Values section.
  auto key = [](size_t i) {
    std::string name = "K";
    return name += std::to_string(i);
  };
  // Turns each '?' of a pattern into the UTF-8 bytes of U+FFFD.
  auto expected = [](const std::string& pattern) {
    std::string text;
    for (char c : pattern) {
      if (c == '?')
        text += Replacement;
      else
        text += c;
    }
    return text;
  };
  {
    auto settings = Open();
    // A sequence cut short becomes one replacement, while an overlong, surrogate or out-of-range
    // sequence is replaced byte by byte: C0 AF gives two and ED A0 80 gives three.
    for (size_t i = 0; i < std::size(cases); ++i) settings->WriteString("Values", key(i), cases[i].first);
    ASSERT_TRUE(settings->Save()) << settings->LastError();
  }
  // The written file must pass the strict checks before it is read back.
  ExpectWellFormedXml(Folder.Read(FileName));
  auto settings = Open();
  ASSERT_EQ(settings->LoadProblem(), "");
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(settings->ReadString("Values", key(i), "missing"), expected(cases[i].second));
  }
}

// Each oddity is one that pugixml accepts: repeated attributes, control characters in a comment
// and in references, a name byte FF, a character that may not appear in a name, a namespace
// prefix, and CDATA holding a control byte.
TEST_F(XmlStoreFileTest, OddButReadableFilesAreWrittenBackWellFormed) {
  // pugixml reads all of this; a strict parser would refuse most of it.
  Folder.Write(FileName,
               "<?xml version=\"1.0\"?>\n"
               "<!-- top -- comment- -->\n"
               "<CONFIG>\n"
               "  <!--\x01-->\n"
               "  <Memory RomSize=\"1\" RomSize=\"2\" Odd=\"&#1;&#x1F;\">\n"
               "    <RomSize Value=\"4KB\" Value=\"8KB\"/>\n"
               "  </Memory>\n"
               "  <Many a=\"1\" b=\"\" c=\"\" d=\"\" e=\"\" f=\"\" g=\"\" h=\"\" i=\"\" a=\"2\"/>\n"
               "  <Bad\xFF Value=\"1\"><Inside Value=\"2\"/></Bad\xFF>\n"
               "  <Text>line\r\n&#13;<![CDATA[<raw> & \x02]]>\xFF</Text>\n"
               "  <Fdd0 \xC3\x97=\"x\" p:q=\"y\"><Tracks Value=\"40\"/></Fdd0>\n"
               "</CONFIG>\n");
  {
    auto settings = Open();
    ASSERT_EQ(settings->LoadProblem(), "");
    EXPECT_EQ(settings->ReadString("Memory", "RomSize", ""), "4KB") << "the first of two values counts";
    settings->WriteString("Emulation", "SlowRunSpeed", "3");
  }
  const std::string written = Folder.Read(FileName);
  ExpectWellFormedXml(written);
  // Elements and attributes whose names XML cannot carry are left out; the rest stays.
  EXPECT_EQ(written.find("Bad"), std::string::npos);
  EXPECT_EQ(written.find("Inside"), std::string::npos);
  EXPECT_EQ(written.find("p:q"), std::string::npos) << "an undeclared namespace prefix";
  // The "--" inside a comment is split by a space, and the trailing "- " before the closer stays
  // as written.
  EXPECT_NE(written.find("<!-- top - - comment- -->"), std::string::npos) << written;
  pugi::xml_document document;
  ASSERT_TRUE(document.load_string(written.c_str()));
  const pugi::xml_node config = document.child("CONFIG");
  // The references &#1; and &#x1F; become one replacement each, and of the duplicate attributes
  // the first is kept.
  EXPECT_STREQ(config.child("Memory").attribute("Odd").value(), (Replacement + Replacement).c_str());
  EXPECT_STREQ(config.child("Many").attribute("a").value(), "1");
  // CR LF becomes LF, &#13; stays a CR, CDATA is read as plain text, and the control byte and the
  // FF each become U+FFFD.
  EXPECT_STREQ(config.child("Text").text().get(), ("line\n\r<raw> & " + Replacement + Replacement).c_str());
  auto settings = Open();
  EXPECT_EQ(settings->ReadString("Memory", "RomSize", ""), "4KB");
  EXPECT_EQ(settings->ReadInteger("Fdd0", "Tracks", 80), 40);
  EXPECT_EQ(settings->ReadInteger("Emulation", "SlowRunSpeed", 2), 3);
}

// ---------------------------------------------------------------------------
// Failures leave everything as it was.

// Lets the process write at most `bytes` into any file while it lives.
class TFileSizeLimit {
 public:
  // Lowers only the soft limit and ignores SIGXFSZ, so an oversized write fails with an error
  // instead of ending the process; the destructor restores both.
  explicit TFileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &Previous_);
    PreviousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = Previous_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~TFileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &Previous_);
    std::signal(SIGXFSZ, PreviousHandler_);
  }

 private:
  rlimit Previous_{};
  void (*PreviousHandler_)(int) = nullptr;
};

TEST_F(XmlStoreFileTest, AWriteThatFailsHalfwayLeavesNoTrace) {
  const std::string original = "<CONFIG><Memory><RomSize Value=\"4KB\"/></Memory></CONFIG>";
  Folder.Write(FileName, original);
  const auto before = Listing(Folder);
  auto settings = Open();
  settings->WriteString("Memory", "RomSize", "32KB");
  {
    // 16 bytes is less than the declaration alone, so writing the temporary file fails partway.
    TFileSizeLimit diskFull(16);
    EXPECT_FALSE(settings->Save());
  }
  EXPECT_NE(settings->LastError().find(Folder.File(FileName)), std::string::npos) << settings->LastError();
  EXPECT_TRUE(settings->Changed());
  EXPECT_EQ(Folder.Read(FileName), original);
  // The partial temporary file is removed and the original is left untouched.
  EXPECT_EQ(Listing(Folder), before);
  // Once the limit is lifted, the kept change saves.
  ASSERT_TRUE(settings->Save()) << settings->LastError();
  EXPECT_NE(Folder.Read(FileName).find("32KB"), std::string::npos);
}

}  // namespace
