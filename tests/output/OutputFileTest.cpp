#include "output/OutputFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/output/FileSizeLimit.h"
#include "tests/output/OutputTestSupport.h"

namespace {

namespace fs = std::filesystem;
using OutputTest::ReadFile;
using OutputTest::TTempFolder;
using TTemporary = TOutputFile::TTemporary;
using TPartState = TOutputFile::TPartState;
using TNames = std::vector<std::string>;

class OutputFile : public testing::Test {
 protected:
  TTempFolder folder_;
};

// The message of the TOutputError that action throws, or nothing.
template <typename TAction>
std::optional<std::string> OutputErrorOf(TAction&& action) {
  try {
    action();
  } catch (const TOutputError& error) {
    return std::string(error.what());
  }
  return std::nullopt;
}

bool IsRandomTemporary(const std::string& name, const std::string& of) {
  const std::string prefix = "." + of + ".";
  return name.size() == prefix.size() + 6 && name.starts_with(prefix) &&
         name.find_first_of("/.", prefix.size()) == std::string::npos;
}

// Until the commit a reader sees the old file whole; the new one is written
// beside it under a hidden name of its own, which the commit renames into
// place.
TEST_F(OutputFile, ExistingFileStaysWholeUntilCommit) {
  const std::string path = folder_.Write("out.csv", "old\n");
  TOutputFile file(path);
  EXPECT_TRUE(file.Replaces());
  const std::string temporary = file.TemporaryPath();
  EXPECT_EQ(fs::path(temporary).parent_path(), folder_.Path());
  EXPECT_TRUE(IsRandomTemporary(fs::path(temporary).filename().string(), "out.csv")) << temporary;
  file.Write("new ");
  file.Write("table\n");
  file.Mark();
  EXPECT_EQ(ReadFile(path), "old\n");
  EXPECT_EQ(ReadFile(temporary), "new table\n");
  EXPECT_EQ(folder_.Names(), (TNames{fs::path(temporary).filename().string(), "out.csv"}));
  EXPECT_FALSE(file.Replaced());

  file.Commit();
  EXPECT_TRUE(file.Replaced());
  EXPECT_FALSE(file.Open());
  EXPECT_EQ(ReadFile(path), "new table\n");
  EXPECT_EQ(folder_.Names(), TNames{"out.csv"});
  // A second commit has nothing left to do.
  file.Commit();
  EXPECT_EQ(ReadFile(path), "new table\n");
}

// Output that a later run may continue is written as ".NAME.part".
TEST_F(OutputFile, ResumableOutputIsWrittenAsItsPartFile) {
  const std::string path = folder_ / "out.csv";
  TOutputFile file(path, TTemporary::Resumable);
  EXPECT_EQ(file.TemporaryPath(), folder_ / ".out.csv.part");
  EXPECT_EQ(TOutputFile::PartPath(path), folder_ / ".out.csv.part");
  file.Write("rows\n");
  file.Mark();
  EXPECT_EQ(folder_.Names(), TNames{".out.csv.part"});
  file.Commit();
  EXPECT_EQ(folder_.Names(), TNames{"out.csv"});
  EXPECT_EQ(ReadFile(path), "rows\n");
}

// What follows the last mark is cut off by the commit, for both kinds of
// temporary name; without a mark nothing is kept.
TEST_F(OutputFile, CommitCutsBackToTheLastMark) {
  for (const TTemporary temporary : {TTemporary::Random, TTemporary::Resumable}) {
    SCOPED_TRACE(temporary == TTemporary::Random ? "random" : "resumable");
    const std::string path = folder_.Write("out.csv", "old\n");
    {
      TOutputFile file(path, temporary);
      file.Write("header\n");
      file.Mark();
      file.Write("run 0\n");
      file.Mark();
      EXPECT_EQ(file.Marked(), 13);
      file.Write("run 1, torn");
      file.Commit();
    }
    EXPECT_EQ(ReadFile(path), "header\nrun 0\n");
    {
      TOutputFile file(path, temporary);
      file.Write("no mark");
      file.Commit();
    }
    EXPECT_EQ(ReadFile(path), "");
    EXPECT_EQ(folder_.Names(), TNames{"out.csv"});
  }
}

// A file that is never committed leaves the folder as it was: the old file
// whole, or no file at all.
TEST_F(OutputFile, UncommittedOutputRemovesItsTemporaryAlone) {
  for (const TTemporary temporary : {TTemporary::Random, TTemporary::Resumable}) {
    SCOPED_TRACE(temporary == TTemporary::Random ? "random" : "resumable");
    const std::string old = folder_.Write("old.csv", "old\n");
    {
      TOutputFile file(old, temporary);
      file.Write("new\n");
      file.Mark();
    }
    {
      TOutputFile file(folder_ / "new.csv", temporary);
      file.Write("new\n");
      file.Mark();
      file.Abandon();
      EXPECT_FALSE(file.Open());
    }
    EXPECT_EQ(folder_.Names(), TNames{"old.csv"});
    EXPECT_EQ(ReadFile(old), "old\n");
  }
}

// The temporary file of a process killed while it wrote is known by its
// name, and removed only once no live writer holds it.
TEST_F(OutputFile, ATemporaryLeftByAKilledWriterIsKnownAndRemovedAlone) {
  const std::string path = folder_ / "run0-round3.png";
  // A writer that ends at once, as a killed one does, without removing its
  // temporary file.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    TOutputFile file(path);
    file.Write("half a picture");
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  const TNames left = folder_.Names();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(TOutputFile::RandomTemporaryOf(left.front()), "run0-round3.png") << left.front();

  TOutputFile live(folder_ / "run0-round4.png");
  const std::string held = live.TemporaryPath();
  EXPECT_EQ(TOutputFile::RandomTemporaryOf(fs::path(held).filename().string()), "run0-round4.png");
  EXPECT_FALSE(TOutputFile::RemoveLeftTemporary(held));
  EXPECT_TRUE(fs::exists(held));
  EXPECT_TRUE(TOutputFile::RemoveLeftTemporary(folder_ / left.front()));
  EXPECT_EQ(folder_.Names(), TNames{fs::path(held).filename().string()});
  for (const char* name : {"run0-round3.png", ".run0-round3.png.part", ".run0-round3.png.ab-def",
                           ".run0-round3.png.abcdefg", "..abcdef", ".x.abcde"}) {
    EXPECT_EQ(TOutputFile::RandomTemporaryOf(name), std::nullopt) << name;
  }
}

// A moved file is committed or removed once, by its new owner.
TEST_F(OutputFile, MovedFileBelongsToItsNewOwner) {
  const std::string path = folder_ / "out.csv";
  std::optional<TOutputFile> first(std::in_place, path);
  first->Write("rows\n");
  first->Mark();
  TOutputFile second(std::move(*first));
  first.reset();
  EXPECT_EQ(folder_.Names().size(), 1u);
  second.Commit();
  EXPECT_EQ(ReadFile(path), "rows\n");
}

// A rename that fails leaves what was written under the temporary name, and
// the message says where.
TEST_F(OutputFile, FailedCommitKeepsTheTemporaryFile) {
  const std::string path = folder_ / "out.csv";
  std::string temporary;
  {
    TOutputFile file(path);
    temporary = file.TemporaryPath();
    file.Write("rows\n");
    file.Mark();
    file.Write("torn");
    // Something else takes the name meanwhile: a folder that is not empty.
    fs::create_directories(fs::path(path) / "inside");
    const auto error = OutputErrorOf([&] { file.Commit(); });
    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(error->starts_with("cannot write '" + path + "': ")) << *error;
    EXPECT_NE(error->find("'" + temporary + "'"), std::string::npos) << *error;
    EXPECT_FALSE(file.Replaced());
  }
  EXPECT_EQ(ReadFile(temporary), "rows\n");
}

// A replaced file keeps its permissions.
TEST_F(OutputFile, ReplacedFileKeepsItsMode) {
  const std::string path = folder_.Write("out.csv", "old\n");
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  WriteWholeFile(path, "new\n");
  EXPECT_EQ(fs::status(path).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// A symbolic link keeps pointing at the file, which is replaced where it is,
// even when it does not exist yet.
TEST_F(OutputFile, SymbolicLinkStaysAndItsTargetIsReplaced) {
  fs::create_directory(folder_.Path() / "data");
  folder_.Write("data/out.csv", "old\n");
  fs::create_symlink("data/out.csv", folder_.Path() / "link.csv");
  fs::create_symlink("data/new.csv", folder_.Path() / "dangling.csv");
  for (const std::string name : {"link.csv", "dangling.csv"}) {
    SCOPED_TRACE(name);
    TOutputFile file(folder_ / name, TTemporary::Resumable);
    EXPECT_EQ(fs::path(file.TemporaryPath()).parent_path(), folder_.Path() / "data");
    EXPECT_EQ(TOutputFile::PartPath(folder_ / name), file.TemporaryPath());
    file.Write(name + "\n");
    file.Mark();
    file.Commit();
    EXPECT_TRUE(fs::is_symlink(folder_.Path() / name));
    EXPECT_EQ(ReadFile(folder_ / name), name + "\n");
  }
  EXPECT_EQ(ReadFile(folder_ / "data/out.csv"), "link.csv\n");
  EXPECT_EQ(ReadFile(folder_ / "data/new.csv"), "dangling.csv\n");
  EXPECT_EQ(folder_.Names(), (TNames{"dangling.csv", "data", "link.csv"}));
}

// A FIFO is written directly, whole, marks or not, and stays a FIFO whether
// the output is committed or abandoned.
TEST_F(OutputFile, FifoIsWrittenDirectlyAndNeverRemoved) {
  const std::string fifo = folder_ / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A reader that is there before the writer opens, so that opening does not wait.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  {
    TOutputFile file(fifo);
    EXPECT_FALSE(file.Replaces());
    EXPECT_TRUE(file.TemporaryPath().empty());
    file.Write("row 0\n");
    file.Mark();
    file.Write("row 1");
    file.Commit();
    EXPECT_FALSE(file.Replaced());
  }
  {
    TOutputFile file(fifo, TTemporary::Resumable);
    EXPECT_FALSE(file.Replaces());
    file.Write("\n");
  }
  {
    TOutputFile file(fifo);
    file.Abandon();
  }
  char buffer[64];
  const ssize_t count = ::read(reader, buffer, sizeof buffer);
  ::close(reader);
  EXPECT_EQ(std::string(buffer, count > 0 ? static_cast<std::size_t>(count) : 0), "row 0\nrow 1\n");
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_EQ(folder_.Names(), TNames{"fifo"});
}

TEST_F(OutputFile, DeviceIsWrittenDirectly) {
  {
    TOutputFile file("/dev/null", TTemporary::Resumable);
    EXPECT_FALSE(file.Replaces());
    file.Write("rows\n");
    file.Commit();
  }
  {
    TOutputFile file("/dev/null");
    file.Write("rows\n");
  }
  WriteWholeFile("/dev/null", "rows\n");
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

// A full device: the write fails with the path and the system's reason.
TEST_F(OutputFile, WriteToAFullDeviceNamesThePathAndTheReason) {
  const std::string reason = "cannot write '/dev/full': " + SystemReason(ENOSPC);
  TOutputFile file("/dev/full");
  EXPECT_FALSE(file.Replaces());
  try {
    file.Write("rows\n");
    FAIL() << "written to /dev/full";
  } catch (const TOutputError& error) {
    EXPECT_EQ(std::string(error.what()), reason);
    EXPECT_EQ(error.Path(), "/dev/full");
  }
  EXPECT_EQ(OutputErrorOf([] { WriteWholeFile("/dev/full", "rows\n"); }), reason);
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

// A write that fails on a regular file names the file as the user gave it,
// not its temporary name; the old file stays whole and the temporary goes.
TEST_F(OutputFile, FailedWriteNamesThePathAndLeavesTheOldFile) {
  const std::string path = folder_.Write("out.csv", "old\n");
  std::optional<std::string> error;
  {
    TFileSizeLimit limit(4096);
    TOutputFile file(path);
    file.Write("header\n");
    file.Mark();
    error = OutputErrorOf([&] { file.Write(std::string(8192, 'x')); });
  }
  EXPECT_EQ(error, "cannot write '" + path + "': " + SystemReason(EFBIG));
  EXPECT_EQ(ReadFile(path), "old\n");
  EXPECT_EQ(folder_.Names(), TNames{"out.csv"});
}

TEST_F(OutputFile, PathThatCannotBeWrittenIsRefusedAtOpening) {
  const std::string inMissingFolder = folder_ / "missing/out.csv";
  EXPECT_EQ(OutputErrorOf([&] { TOutputFile file(inMissingFolder); }),
            "cannot write '" + inMissingFolder + "': " + SystemReason(ENOENT));
  EXPECT_EQ(OutputErrorOf([&] { TOutputFile file(inMissingFolder, TTemporary::Resumable); }),
            "cannot write '" + inMissingFolder + "': " + SystemReason(ENOENT));
  EXPECT_EQ(OutputErrorOf([&] { WriteWholeFile(inMissingFolder, "rows\n"); }),
            "cannot write '" + inMissingFolder + "': " + SystemReason(ENOENT));
  const std::string folder = folder_.Path().string();
  EXPECT_EQ(OutputErrorOf([&] { TOutputFile file(folder); }),
            "cannot write '" + folder + "': " + SystemReason(EISDIR));
  EXPECT_TRUE(OutputErrorOf([] { TOutputFile file(""); }).has_value());
  EXPECT_TRUE(folder_.Names().empty());
}

TEST_F(OutputFile, WriteWholeFileReplacesTheFile) {
  const std::string path = folder_.Write("plot.svg", "old");
  WriteWholeFile(path, "<svg/>\n");
  EXPECT_EQ(ReadFile(path), "<svg/>\n");
  WriteWholeFile(folder_ / "new.json", "{}\n");
  EXPECT_EQ(ReadFile(folder_ / "new.json"), "{}\n");
  EXPECT_EQ(folder_.Names(), (TNames{"new.json", "plot.svg"}));
}

// A process ending at once puts the marked part in place without closing.
TEST_F(OutputFile, PutInPlaceNowKeepsTheMarkedPart) {
  const std::string path = folder_.Write("out.csv", "old\n");
  {
    TOutputFile file(path, TTemporary::Resumable);
    file.Write("header\n");
    file.Mark();
    file.Write("torn");
    file.PutInPlaceNow();
    EXPECT_TRUE(file.Replaced());
    EXPECT_TRUE(file.Open());
    EXPECT_EQ(ReadFile(path), "header\n");
  }
  EXPECT_EQ(ReadFile(path), "header\n");
  EXPECT_EQ(folder_.Names(), TNames{"out.csv"});
}

// A part file is in use while a TOutputFile holds it, left when its writer
// is gone without removing it, and gone once committed or abandoned.
TEST_F(OutputFile, PartStateFollowsItsWriter) {
  const std::string path = folder_ / "out.csv";
  EXPECT_EQ(TOutputFile::PartState(path), TPartState::None);
  {
    TOutputFile random(path);
    EXPECT_EQ(TOutputFile::PartState(path), TPartState::None);
  }
  {
    TOutputFile file(path, TTemporary::Resumable);
    EXPECT_EQ(TOutputFile::PartState(path), TPartState::InUse);
    file.Write("header\n");
    file.Mark();
    file.Commit();
    EXPECT_EQ(TOutputFile::PartState(path), TPartState::None);
  }
  {
    TOutputFile file(path, TTemporary::Resumable);
    EXPECT_EQ(TOutputFile::PartState(path), TPartState::InUse);
  }
  EXPECT_EQ(TOutputFile::PartState(path), TPartState::None);

  // What a killed process leaves.
  folder_.Write(".out.csv.part", "header\n");
  EXPECT_EQ(TOutputFile::PartState(path), TPartState::Left);
  {
    TOutputFile file = TOutputFile::ContinuePart(path, 7);
    EXPECT_EQ(TOutputFile::PartState(path), TPartState::InUse);
  }
}

// A part file that exists already is never written over nor removed by a new
// resumable output.
TEST_F(OutputFile, ResumableOutputLeavesAnExistingPartFileAlone) {
  const std::string path = folder_ / "out.csv";
  const std::string part = folder_.Write(".out.csv.part", "header\nrun 0\n");
  const auto error = OutputErrorOf([&] { TOutputFile file(path, TTemporary::Resumable); });
  ASSERT_TRUE(error.has_value());
  EXPECT_NE(error->find("'" + part + "' exists already"), std::string::npos) << *error;
  EXPECT_EQ(ReadFile(part), "header\nrun 0\n");
  EXPECT_EQ(folder_.Names(), TNames{".out.csv.part"});
}

// A part file left by a killed process is continued after its first
// keepBytes; the old file stays whole until the commit.
TEST_F(OutputFile, ContinuedPartKeepsItsFirstBytes) {
  const std::string path = folder_.Write("out.csv", "old\n");
  const std::string part = folder_.Write(".out.csv.part", "header\nrun 0\nrun 1, to");
  {
    TOutputFile file = TOutputFile::ContinuePart(path, 13);
    EXPECT_EQ(file.TemporaryPath(), part);
    EXPECT_EQ(file.Marked(), 13);
    EXPECT_EQ(ReadFile(part), "header\nrun 0\n");
    file.Write("run 1\n");
    file.Mark();
    file.Write("run 2, torn");
    EXPECT_EQ(ReadFile(path), "old\n");
    file.Commit();
  }
  EXPECT_EQ(ReadFile(path), "header\nrun 0\nrun 1\n");
  EXPECT_EQ(folder_.Names(), TNames{"out.csv"});
}

// The part file of a live writer is not continued, and stays its writer's.
TEST_F(OutputFile, PartInUseIsNotContinued) {
  const std::string path = folder_ / "out.csv";
  TOutputFile writer(path, TTemporary::Resumable);
  writer.Write("header\n");
  writer.Mark();
  const auto error = OutputErrorOf([&] { (void)TOutputFile::ContinuePart(path, 0); });
  ASSERT_TRUE(error.has_value());
  EXPECT_NE(error->find("is in use by another process"), std::string::npos) << *error;
  EXPECT_EQ(ReadFile(writer.TemporaryPath()), "header\n");
  writer.Commit();
  EXPECT_EQ(ReadFile(path), "header\n");
}

TEST_F(OutputFile, MissingPartIsNotContinued) {
  const std::string path = folder_ / "out.csv";
  EXPECT_EQ(OutputErrorOf([&] { (void)TOutputFile::ContinuePart(path, 0); }),
            "cannot write '" + path + "': " + SystemReason(ENOENT));
  EXPECT_TRUE(folder_.Names().empty());
}

struct TSameFileCase {
  const char* Name;
  const char* A;  // in the test's folder
  const char* B;
  bool Same;
};
void PrintTo(const TSameFileCase& c, std::ostream* out) {
  *out << c.Name;
}

// The folder holds data/file.csv, its hard link data/hard.csv, a copy
// data/copy.csv, a folder data/sub, link.csv -> data/file.csv and
// dangling.csv -> data/missing.csv.
const TSameFileCase SamePaths[] = {
    {"SamePath", "data/file.csv", "data/file.csv", true},
    {"HardLink", "data/file.csv", "data/hard.csv", true},
    {"SymbolicLink", "link.csv", "data/file.csv", true},
    {"DotAndDotDot", "data/./file.csv", "data/sub/../file.csv", true},
    {"Copy", "data/file.csv", "data/copy.csv", false},
    {"MissingFileByTwoPaths", "data/missing.csv", "data/sub/../missing.csv", true},
    {"MissingFolder", "nowhere/out.csv", "nowhere/./out.csv", true},
    {"TwoMissingFiles", "data/missing.csv", "data/other.csv", false},
    // Writing through the link makes the file it names.
    {"DanglingLinkAndItsTarget", "dangling.csv", "data/missing.csv", true},
    {"DanglingLinkAndAnother", "dangling.csv", "data/other.csv", false},
    {"ExistingAndMissing", "data/file.csv", "data/missing.csv", false},
};

class SameFileCases : public testing::TestWithParam<TSameFileCase> {};

TEST_P(SameFileCases, ComparesBothWays) {
  const TSameFileCase& c = GetParam();
  TTempFolder folder;
  fs::create_directories(folder.Path() / "data/sub");
  folder.Write("data/file.csv", "rows\n");
  folder.Write("data/copy.csv", "rows\n");
  fs::create_hard_link(folder.Path() / "data/file.csv", folder.Path() / "data/hard.csv");
  fs::create_symlink("data/file.csv", folder.Path() / "link.csv");
  fs::create_symlink("data/missing.csv", folder.Path() / "dangling.csv");
  EXPECT_EQ(SameFile(folder / c.A, folder / c.B), c.Same);
  EXPECT_EQ(SameFile(folder / c.B, folder / c.A), c.Same);
}

INSTANTIATE_TEST_SUITE_P(Paths, SameFileCases, testing::ValuesIn(SamePaths),
                         [](const testing::TestParamInfo<TSameFileCase>& param) {
                           return std::string(param.param.Name);
                         });

// A path relative to the working folder names the same file as its
// absolute path, whether the file exists or not.
TEST(SameFile, RelativeAndAbsolutePaths) {
  TTempFolder folder;
  const std::string file = folder.Write("file.csv", "rows\n");
  const std::string missing = folder / "missing.csv";
  EXPECT_TRUE(SameFile(fs::relative(file).string(), file));
  EXPECT_TRUE(SameFile(fs::relative(missing).string(), missing));
  EXPECT_FALSE(SameFile(fs::relative(file).string(), missing));
}

}  // namespace
