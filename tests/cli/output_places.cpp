// Where an output lands: the file that standard output or standard error
// goes to, files that no new file can take the place of, long paths and
// mount points, and runs at once on the same outputs. Each row is a shell
// script, so that the redirections, links, mounts and users are made as a
// user makes them.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/kirv_run.h"
#include "support/script_rows.h"

namespace {

using kirv_test::ScriptCase;
using kirv_test::backbone_protein;
using kirv_test::WorkDir;

// Makes a.pdb and b.pdb (16 residues: the solution is some 400 bytes, the
// PDB result some 8 KiB), a copy of the binary that any user may run, and
// the reference results of the same run into new files:
//   ../fresh.sol, ../fresh.pdb   inputs named a.pdb b.pdb
//   ../fresh_abs.sol             inputs named by their absolute paths
//   ../fx/1AAAA.d                the coordinate file of a.pdb
// then runs body in the working folder with bash and gives what it printed
// (standard output and standard error together).
std::string run_script(const WorkDir& dir, const std::string& body) {
  dir.write("a.pdb", backbone_protein("1AAA"));
  dir.write("b.pdb", backbone_protein("2BBB", 3.0));
  const std::string root = dir.root();
  {
    std::ifstream from(KIRV_BINARY, std::ios::binary);
    std::ofstream to(root + "/Kirv", std::ios::binary);
    to << from.rdbuf();
  }
  if (::chmod((root + "/Kirv").c_str(), 0755) != 0 || ::chmod(root.c_str(), 0711) != 0) {
    return "cannot copy the binary";
  }
  const std::string script =
      "set -u\n"
      "R='" + root + "'\n"
      "W='" + dir.path() + "'\n"
      "cd \"$W\"\n"
      "K() { \"$R/Kirv\" --nologo -d 1 \"$@\"; }\n"
      "N() { setpriv --reuid=65534 --regid=65534 --clear-groups \"$@\"; }\n"
      "NK() { N \"$R/Kirv\" --nologo -d 1 \"$@\"; }\n"
      // ro/r.sol, "old": a group-writable file of the group nobody in a
      // folder that nobody cannot write.
      "shared_file() { mkdir -p ro; echo old > ro/r.sol; chgrp 65534 ro/r.sol; "
      "chmod 664 ro/r.sol; chmod 555 ro; }\n"
      "K --output-solution ../fresh.sol --output-pdb ../fresh.pdb a.pdb b.pdb\n"
      "K --output-solution ../fresh_abs.sol \"$W/a.pdb\" \"$W/b.pdb\"\n"
      "mkdir ../fx && (cd ../fx && K --extract \"$W/a.pdb\")\n"
      // Folders below the working one whose absolute path, with name, is
      // length bytes long; prints the folder path relative to here.
      "deep_folder() {\n"
      "  local length=$1 name=$2 path=\"\" full=\"$W\"\n"
      "  while [ $(( ${#full} + 1 + 200 + 1 + 10 + 1 + ${#name} )) -lt \"$length\" ]; do\n"
      "    local part=$(printf 'd%.0s' $(seq 200)); path=\"$path${path:+/}$part\"; "
      "full=\"$full/$part\"\n"
      "  done\n"
      "  local rest=$(( length - ${#full} - 1 - 1 - ${#name} ))\n"
      "  local part=$(printf 'e%.0s' $(seq $rest)); path=\"$path${path:+/}$part\"\n"
      "  (for p in ${path//\\// }; do mkdir \"$p\" && cd \"$p\" || exit 1; done) && "
      "printf '%s' \"$path\"\n"
      "}\n" +
      body;
  return kirv_test::run_bash(root, script);
}


// A script that cannot make its place here (no loop device to mount, say)
// prints "SKIP: " and why, and nothing else.
void check(const ScriptCase& row) {
  if (row.needs_root && ::geteuid() != 0) {
    GTEST_SKIP() << "needs root: to mount, or to run as the user nobody on files of another";
  }
  WorkDir dir;
  const std::string out = run_script(dir, row.body);
  if (out.compare(0, 6, "SKIP: ") == 0) GTEST_SKIP() << out.substr(6);
  EXPECT_EQ(out, row.out);
}

// ---- The file of standard output or standard error ------------------------

// Each row runs the same alignment with its outputs into one of the run's
// own streams; the file then holds what it held before, what the run
// prints there when its outputs go elsewhere (ref.out, ref.err) and the
// outputs, in this order. The script prints the status and what differs.
std::string stream_row(const std::string& level, const std::string& before,
                       const std::string& command, const std::string& out_parts,
                       const std::string& err_parts) {
  return "K() { \"$R/Kirv\" --nologo " + level + " \"$@\"; }\n"
         "K a.pdb b.pdb --output-solution ../ref.sol --output-pdb ../ref.pdb "
         "> ../ref.out 2> ../ref.err\n"
         "printf 'old\\n' > ../old\n" +
         (before.empty() ? "" : "cp ../old out.txt; cp ../old err.txt\n") +
         command + "\necho \"status $?\"\n"
         "(cd ..; cat " + out_parts + ") | cmp -s - out.txt && echo 'out.txt as expected'\n"
         "(cd ..; cat " + err_parts + ") | cmp -s - err.txt && echo 'err.txt as expected'\n"
         "ls -A\n";
}

const std::string kStreamListing = "a.pdb\nb.pdb\nerr.txt\nout.txt\n";
const std::string kStreamGood =
    "status 0\nout.txt as expected\nerr.txt as expected\n" + kStreamListing;

class StandardStreamOutput : public testing::TestWithParam<ScriptCase> {};
TEST_P(StandardStreamOutput, FollowsWhatThatStreamHolds) { check(GetParam()); }
INSTANTIATE_TEST_SUITE_P(
    Rows, StandardStreamOutput,
    testing::ValuesIn(std::vector<ScriptCase>{
        {"stdout_d4", stream_row("-d 4", "", "K a.pdb b.pdb --output-solution /dev/stdout "
                                             "> out.txt 2> err.txt",
                                 "ref.out ref.sol", "ref.err"),
         kStreamGood},
        {"stdout_d1", stream_row("-d 1", "", "K a.pdb b.pdb --output-solution /dev/stdout "
                                             "> out.txt 2> err.txt",
                                 "ref.out ref.sol", "ref.err"),
         kStreamGood},
        {"stdout_appended_d4",
         stream_row("-d 4", "old", "K a.pdb b.pdb --output-solution /dev/stdout "
                                   ">> out.txt 2>> err.txt",
                    "old ref.out ref.sol", "old ref.err"),
         kStreamGood},
        {"stdout_appended_d1",
         stream_row("-d 1", "old", "K a.pdb b.pdb --output-solution /dev/stdout "
                                   ">> out.txt 2>> err.txt",
                    "old ref.out ref.sol", "old ref.err"),
         kStreamGood},
        {"stderr_d4", stream_row("-d 4", "", "K a.pdb b.pdb --output-pdb /dev/stderr "
                                             "> out.txt 2> err.txt",
                                 "ref.out", "ref.err ref.pdb"),
         kStreamGood},
        {"stderr_appended_d1",
         stream_row("-d 1", "old", "K a.pdb b.pdb --output-pdb /dev/stderr "
                                   ">> out.txt 2>> err.txt",
                    "old ref.out", "old ref.err ref.pdb"),
         kStreamGood},
        {"dev_fd_1", stream_row("-d 4", "", "K a.pdb b.pdb --output-solution /dev/fd/1 "
                                            "> out.txt 2> err.txt",
                                "ref.out ref.sol", "ref.err"),
         kStreamGood},
        {"proc_self_fd_2_appended",
         stream_row("-d 4", "old", "K a.pdb b.pdb --output-solution /proc/self/fd/2 "
                                   ">> out.txt 2>> err.txt",
                    "old ref.out", "old ref.err ref.sol"),
         kStreamGood},
        {"the_file_by_its_own_name",
         stream_row("-d 4", "", "K a.pdb b.pdb --output-solution out.txt > out.txt 2> err.txt",
                    "ref.out ref.sol", "ref.err"),
         kStreamGood},
        {"the_file_by_its_own_name_appended",
         stream_row("-d 4", "old", "K a.pdb b.pdb --output-pdb err.txt >> out.txt 2>> err.txt",
                    "old ref.out", "old ref.err ref.pdb"),
         kStreamGood},
        // Two outputs into one stream are written there in turn.
        {"both_outputs",
         stream_row("-d 4", "", "K a.pdb b.pdb --output-solution /dev/stdout --output-pdb "
                                "out.txt > out.txt 2> err.txt",
                    "ref.out ref.sol ref.pdb", "ref.err"),
         kStreamGood},
        // A pipe too gets the result after what was printed before it.
        {"pipe", stream_row("-d 4", "", "K a.pdb b.pdb --output-solution /dev/stdout "
                                        "2> err.txt | cat > out.txt",
                            "ref.out ref.sol", "ref.err"),
         kStreamGood},
        // A result that is refused leaves nothing of itself in the stream.
        {"refused_pdb_result",
         "printf '[Translation]\\n 100000 0 0\\n[Rotation]\\n 1 0 0\\n 0 1 0\\n 0 0 1\\n' > ../t.sol\n"
         "\"$R/Kirv\" --nologo --evaluate ../t.sol a.pdb b.pdb > ../ref.out\n"
         "\"$R/Kirv\" --nologo --evaluate ../t.sol a.pdb b.pdb --output-pdb /dev/stdout "
         "> out.txt 2> err.txt\n"
         "echo \"status $?\"; cmp -s ../ref.out out.txt && echo 'out.txt holds the report alone'\n"
         "cat err.txt; ls -A\n",
         "status 1\nout.txt holds the report alone\nERROR: Can not write the PDB file /dev/stdout: "
         "the x coordinate 100001.800 of an atom of a.pdb does not fit in the 8 columns of its field!\n"
         + kStreamListing},
        // A result that cannot be written is reported as any write.
        {"stdout_that_refuses_data",
         "K a.pdb b.pdb --output-solution /dev/stdout > /dev/full 2> err.txt\n"
         "echo \"status $?\"; cat err.txt; ls -A\n",
         "status 1\nERROR: Can not write the file: /dev/stdout\n\na.pdb\nb.pdb\nerr.txt\n"},
    }),
    kirv_test::script_row_name);

// ---- Files that no new file can take the place of -----------------------------

// "whole" when the file holds what the same run writes into a new file.
const std::string kWhole = "status 0\nwhole\n";

class UnreplaceableFile : public testing::TestWithParam<ScriptCase> {};
TEST_P(UnreplaceableFile, IsWrittenWhereItIs) { check(GetParam()); }
INSTANTIATE_TEST_SUITE_P(
    Rows, UnreplaceableFile,
    testing::ValuesIn(std::vector<ScriptCase>{
        // Folders that the user nobody cannot write, or whose sticky bit
        // keeps the file from being renamed over.
        {"own_file_in_a_folder_the_user_cannot_write",
         "mkdir ro; echo old > ro/r.sol; chown nobody ro/r.sol; chmod 555 ro\n"
         "NK --output-solution ro/r.sol a.pdb b.pdb; echo \"status $?\"\n"
         "cmp -s ro/r.sol ../fresh.sol && echo whole; ls -A ro\n",
         kWhole + "r.sol\n", true},
        {"group_writable_file_in_a_folder_the_user_cannot_write",
         "shared_file\n"
         "NK --output-solution ro/r.sol a.pdb b.pdb; echo \"status $?\"\n"
         "cmp -s ro/r.sol ../fresh.sol && echo whole; ls -A ro\n",
         kWhole + "r.sol\n", true},
        {"group_writable_file_in_a_sticky_group_folder",
         "mkdir g; chgrp 65534 g; chmod 1775 g; echo old > g/r.sol; chgrp 65534 g/r.sol\n"
         "chmod 664 g/r.sol\n"
         "NK --output-solution g/r.sol a.pdb b.pdb; echo \"status $?\"\n"
         "cmp -s g/r.sol ../fresh.sol && echo whole; ls -A g; stat -c '%U %a' g/r.sol\n",
         kWhole + "r.sol\nroot 664\n", true},
        {"another_users_file_in_a_sticky_folder",
         "mkdir t; chmod 1777 t; echo old > t/r.pdb; chmod 666 t/r.pdb\n"
         "NK --output-pdb t/r.pdb a.pdb b.pdb; echo \"status $?\"\n"
         "cmp -s t/r.pdb ../fresh.pdb && echo whole; ls -A t\n",
         kWhole + "r.pdb\n", true},
        {"link_to_another_users_file_in_a_sticky_folder",
         "mkdir t; chmod 1777 t; echo old > t/r.sol; chmod 666 t/r.sol; ln -s t/r.sol out.sol\n"
         "NK --output-solution out.sol a.pdb b.pdb; echo \"status $?\"\n"
         "cmp -s t/r.sol ../fresh.sol && echo whole; ls -A t; [ -L out.sol ] && echo link\n",
         kWhole + "r.sol\nlink\n", true},
        // The working folder itself (root's) cannot take a new file.
        {"coordinate_file_in_a_folder_the_user_cannot_write",
         "echo old > 1AAAA.d; chown nobody 1AAAA.d\n"
         "NK --extract a.pdb > /dev/null; echo \"status $?\"\n"
         "cmp -s 1AAAA.d ../fx/1AAAA.d && echo whole; ls -A\n",
         kWhole + "1AAAA.d\na.pdb\nb.pdb\n", true},
        // A write that fails there (a PDB result past 1 KiB) leaves the old
        // content.
        {"failed_write_in_a_folder_the_user_cannot_write",
         "mkdir ro; echo old > ro/r.pdb; chown nobody ro/r.pdb; chmod 555 ro\n"
         "(ulimit -f 1; NK --output-pdb ro/r.pdb a.pdb b.pdb); echo \"status $?\"\n"
         "cat ro/r.pdb; ls -A ro\n",
         "ERROR: Can not write the file: ro/r.pdb\n\nstatus 1\nold\nr.pdb\n", true},
        {"failed_write_in_a_sticky_folder",
         "mkdir t; chmod 1777 t; echo old > t/r.pdb; chmod 666 t/r.pdb\n"
         "(ulimit -f 1; NK --output-pdb t/r.pdb a.pdb b.pdb); echo \"status $?\"\n"
         "cat t/r.pdb; ls -A t\n",
         "ERROR: Can not write the file: t/r.pdb\n\nstatus 1\nold\nr.pdb\n", true},
        // What the user may not write stays refused, before the work.
        {"read_only_own_file",
         "mkdir w; chown nobody w; echo old > w/r.sol; chown nobody w/r.sol; chmod 444 w/r.sol\n"
         "NK --output-solution w/r.sol a.pdb b.pdb; echo \"status $?\"; cat w/r.sol; ls -A w\n",
         "ERROR: Can not open the file: w/r.sol\n\nstatus 1\nold\nr.sol\n", true},
        {"another_users_read_only_file_in_a_sticky_folder",
         "mkdir t; chmod 1777 t; echo old > t/r.sol; chmod 644 t/r.sol\n"
         "NK --output-solution t/r.sol a.pdb b.pdb; echo \"status $?\"; cat t/r.sol; ls -A t\n",
         "ERROR: Can not open the file: t/r.sol\n\nstatus 1\nold\nr.sol\n", true},
        // A file bound onto another one, as a container's volume is: the
        // file it shows is written.
        {"bind_mounted_file",
         "echo old > src.sol; : > target.sol; mount --bind src.sol target.sol\n"
         "K --output-solution target.sol a.pdb b.pdb; echo \"status $?\"\n"
         "cmp -s src.sol ../fresh.sol && echo whole; umount target.sol; wc -c < target.sol; "
         "ls -A\n",
         kWhole + "0\na.pdb\nb.pdb\nsrc.sol\ntarget.sol\n", true},
        {"bind_mounted_coordinate_file",
         "echo old > src.d; : > 1AAAA.d; mount --bind src.d 1AAAA.d\n"
         "K --extract a.pdb > /dev/null; echo \"status $?\"\n"
         "cmp -s src.d ../fx/1AAAA.d && echo whole; umount 1AAAA.d; ls -A\n",
         kWhole + "1AAAA.d\na.pdb\nb.pdb\nsrc.d\n", true},
        {"failed_write_to_a_bind_mounted_file",
         "echo old > src.pdb; : > target.pdb; mount --bind src.pdb target.pdb\n"
         "(ulimit -f 1; K --output-pdb target.pdb a.pdb b.pdb); echo \"status $?\"\n"
         "cat src.pdb; umount target.pdb\n",
         "ERROR: Can not write the file: target.pdb\n\nstatus 1\nold\n", true},
        // Long paths: an absolute path of 4090 bytes, whose new file's name
        // would pass PATH_MAX, and a working folder whose own path does.
        {"existing_file_at_a_path_of_4090_bytes",
         "f=$(deep_folder 4090 r.sol); echo old > \"$f/r.sol\"\n"
         "K --output-solution \"$W/$f/r.sol\" a.pdb b.pdb; echo \"status $?\"\n"
         "cmp -s \"$f/r.sol\" ../fresh.sol && echo whole; ls -A \"$f\"\n",
         kWhole + "r.sol\n"},
        {"new_file_at_a_path_of_4090_bytes",
         "f=$(deep_folder 4090 r.sol)\n"
         "K --output-solution \"$W/$f/r.sol\" a.pdb b.pdb; echo \"status $?\"\n"
         "cmp -s \"$f/r.sol\" ../fresh.sol && echo whole; ls -A \"$f\"\n",
         kWhole + "r.sol\n"},
        {"working_folder_past_path_max",
         "f=$(deep_folder 4500 r.sol); for p in ${f//\\// }; do cd \"$p\"; done; echo old > r.sol\n"
         "K --output-solution r.sol --output-pdb r.pdb \"$W/a.pdb\" \"$W/b.pdb\"\n"
         "echo \"status $?\"; cmp -s r.sol \"$R/fresh_abs.sol\" && echo whole; ls -A\n",
         kWhole + "r.pdb\nr.sol\n"},
        // A file that has no name any more, reached through a descriptor
        // that the shell opened for reading: written where it is. (One
        // opened for writing is written through, as a shell's 3>>log is.)
        {"deleted_file_through_a_read_only_descriptor",
         "echo old > gone.sol; exec 3< gone.sol; rm gone.sol\n"
         "K --output-solution /proc/self/fd/3 a.pdb b.pdb; echo \"status $?\"\n"
         "cmp -s /proc/self/fd/3 ../fresh.sol && echo whole; ls -A\n",
         kWhole + "a.pdb\nb.pdb\n"},
        {"deleted_file_through_proc_self_fd",
         "exec 3<> gone.sol; echo old >&3; rm gone.sol\n"
         "K --output-solution /proc/self/fd/3 a.pdb b.pdb; echo \"status $?\"\n"
         "(echo old; cat ../fresh.sol) | cmp -s - /proc/self/fd/3 && echo 'old, then whole'\n"
         "ls -A\n",
         "status 0\nold, then whole\na.pdb\nb.pdb\n"},
    }),
    kirv_test::script_row_name);

// Rows that hold a run back or make its calls fail with strace: a build
// with LeakSanitizer cannot look for leaks under ptrace.
const std::string kUnderStrace =
    "export ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\"\n";

// ---- A descriptor that the shell hands over ----------------------------------

// Written through that descriptor, after what was written there before the
// run and before what is written after it, as descriptors 1 and 2 are.
class HandedDescriptor : public testing::TestWithParam<ScriptCase> {};
TEST_P(HandedDescriptor, IsWrittenThrough) { check(GetParam()); }
INSTANTIATE_TEST_SUITE_P(
    Rows, HandedDescriptor,
    testing::ValuesIn(std::vector<ScriptCase>{
        {"dev_fd_3_appended", R"sh(echo old > log; exec 3>>log; echo before >&3
K --output-solution /dev/fd/3 a.pdb b.pdb; echo "status $?"; echo after >&3; exec 3>&-
(echo old; echo before; cat ../fresh.sol; echo after) | cmp -s - log && echo 'log as expected'
ls -A
)sh",
         "status 0\nlog as expected\na.pdb\nb.pdb\nlog\n"},
        {"proc_self_fd_3_appended", R"sh(exec 3>>log; echo before >&3
K --output-pdb /proc/self/fd/3 a.pdb b.pdb; echo "status $?"; echo after >&3; exec 3>&-
(echo before; cat ../fresh.pdb; echo after) | cmp -s - log && echo 'log as expected'
ls -A
)sh",
         "status 0\nlog as expected\na.pdb\nb.pdb\nlog\n"},
        {"dev_fd_3_emptied_by_the_shell", R"sh(echo old > log; exec 3>log; echo before >&3
K --output-solution /dev/fd/3 a.pdb b.pdb; echo "status $?"; echo after >&3; exec 3>&-
(echo before; cat ../fresh.sol; echo after) | cmp -s - log && echo 'log as expected'
ls -A
)sh",
         "status 0\nlog as expected\na.pdb\nb.pdb\nlog\n"},
        {"dev_fd_3_into_a_pipe", R"sh((echo before; K --output-solution /dev/fd/3 a.pdb b.pdb
   echo "status $?" >&2; echo after) 3>&1 | cat > log
(echo before; cat ../fresh.sol; echo after) | cmp -s - log && echo 'log as expected'
ls -A
)sh",
         "status 0\nlog as expected\na.pdb\nb.pdb\nlog\n"},
        // Two outputs into one file through the run's descriptors are
        // written in turn where neither can overwrite the other: one open
        // file that both descriptors share (4>&3, or standard output named
        // twice), or two that both append. Two open files of their own,
        // each at its own offset, are refused as one file.
        {"two_open_files_of_one_file", R"sh(K --output-solution /dev/fd/3 --output-pdb /dev/fd/4 a.pdb b.pdb 3>x 4>x
echo "status $?"; wc -c < x
)sh",
         "ERROR: The output files /dev/fd/3 and /dev/fd/4 are one file: choose two different "
         "names!\nstatus 1\n0\n"},
        {"one_open_file_shared", R"sh(K --output-solution /dev/fd/3 --output-pdb /dev/fd/4 a.pdb b.pdb 3>x 4>&3
echo "status $?"; cat ../fresh.sol ../fresh.pdb | cmp -s - x && echo 'both in turn'
)sh",
         "status 0\nboth in turn\n"},
        {"two_open_files_that_append", R"sh(echo old > x
K --output-solution /dev/fd/3 --output-pdb /dev/fd/4 a.pdb b.pdb 3>>x 4>>x
echo "status $?"; (echo old; cat ../fresh.sol ../fresh.pdb) | cmp -s - x && echo 'both in turn'
)sh",
         "status 0\nboth in turn\n"},
        {"standard_output_named_twice", R"sh(K --output-solution /dev/stdout --output-pdb /dev/stdout a.pdb b.pdb > x
echo "status $?"; cat ../fresh.sol ../fresh.pdb | cmp -s - x && echo 'both in turn'
)sh",
         "status 0\nboth in turn\n"},
        // One opened for reading only is not written through: the file it
        // reads is replaced, and the descriptor keeps what it reads.
        {"descriptor_for_reading_only", R"sh(echo old > r.sol; exec 3< r.sol
K --output-solution /dev/fd/3 a.pdb b.pdb; echo "status $?"
cmp -s r.sol ../fresh.sol && echo whole; cat <&3; ls -A
)sh",
         "status 0\nwhole\nold\na.pdb\nb.pdb\nr.sol\n"},
    }),
    kirv_test::script_row_name);

// ---- A standard stream that was closed when the run started ------------------

// The run holds a stand-in of its own at that number, which no output may
// be written into: the output is refused before the work, at every level,
// with its line where the level and the stream allow it, and nothing is
// made. The neighbour, a stream open to a file, is written through.
const std::string kClosedStreamListing = "a.pdb\nb.pdb\n";

class ClosedStandardStream : public testing::TestWithParam<ScriptCase> {};
TEST_P(ClosedStandardStream, IsRefusedAsAnOutput) { check(GetParam()); }
INSTANTIATE_TEST_SUITE_P(
    Rows, ClosedStandardStream,
    testing::ValuesIn(std::vector<ScriptCase>{
        {"dev_stdout_d1", R"sh(K --output-solution /dev/stdout a.pdb b.pdb >&- 2> ../err
echo "status $?"; cat ../err; ls -A
)sh",
         "status 1\nERROR: Can not open the file: /dev/stdout\n\n" + kClosedStreamListing},
        {"dev_stdout_d0", R"sh("$R/Kirv" --nologo -d 0 --output-solution /dev/stdout a.pdb b.pdb >&- 2> ../err
echo "status $?"; cat ../err; ls -A
)sh",
         "status 1\n" + kClosedStreamListing},
        {"dev_fd_1_d4", R"sh("$R/Kirv" --nologo -d 4 --output-solution /dev/fd/1 a.pdb b.pdb >&- 2> ../err
echo "status $?"; cat ../err; ls -A
)sh",
         "status 1\nERROR: Can not open the file: /dev/fd/1\n\n" + kClosedStreamListing},
        {"proc_self_fd_1", R"sh(K --output-pdb /proc/self/fd/1 a.pdb b.pdb >&- 2> ../err
echo "status $?"; cat ../err; ls -A
)sh",
         "status 1\nERROR: Can not open the file: /proc/self/fd/1\n\n" + kClosedStreamListing},
        {"dev_stdin", R"sh(K --output-solution /dev/stdin a.pdb b.pdb <&- 2> ../err
echo "status $?"; cat ../err; ls -A
)sh",
         "status 1\nERROR: Can not open the file: /dev/stdin\n\n" + kClosedStreamListing},
        {"dev_stderr", R"sh(K --output-pdb /dev/stderr a.pdb b.pdb 2>&-
echo "status $?"; ls -A
)sh",
         "status 1\n" + kClosedStreamListing},
        // A link to such a path leads there all the same.
        {"link_to_dev_stdout", R"sh(ln -s /dev/stdout out.sol
K --output-solution out.sol a.pdb b.pdb >&- 2> ../err
echo "status $?"; cat ../err; ls -A
)sh",
         "status 1\nERROR: Can not open the file: out.sol\n\na.pdb\nb.pdb\nout.sol\n"},
        {"open_stdout_into_a_file", R"sh(K --output-solution /dev/stdout a.pdb b.pdb > out.txt
echo "status $?"; cmp -s out.txt ../fresh.sol && echo whole; ls -A
)sh",
         "status 0\nwhole\na.pdb\nb.pdb\nout.txt\n"},
    }),
    kirv_test::script_row_name);

// ---- The descriptors of the start, and the end of standard output -----------

// The list of descriptors that the run was handed is read from /proc/self/fd;
// where that read fails (getdents64), the descriptors are asked one by one,
// and the run neither refuses a stream nor waits for its caller's lock.
// Standard output is closed at the end, and a failed close is a failed
// write of it, as some file systems report a lost write only there.
class StartAndEnd : public testing::TestWithParam<ScriptCase> {};
TEST_P(StartAndEnd, AreSeenWhole) { check(GetParam()); }
INSTANTIATE_TEST_SUITE_P(
    Rows, StartAndEnd,
    testing::ValuesIn(std::vector<ScriptCase>{
        {"list_of_descriptors_broken_standard_output", kUnderStrace + R"sh(
strace -o /dev/null -e inject=getdents64:error=EIO:when=1 "$R/Kirv" --nologo -d 1 \
  --output-solution /dev/stdout a.pdb b.pdb > so.txt
echo "status $?"; cmp -s so.txt ../fresh.sol && echo whole
)sh",
         "status 0\nwhole\n"},
        {"list_of_descriptors_broken_callers_lock", kUnderStrace + R"sh(echo old > r.sol
timeout 60 flock r.sol strace -o /dev/null -e inject=getdents64:error=EIO:when=1 "$R/Kirv" \
  --nologo -d 1 --output-solution r.sol a.pdb b.pdb
echo "status $?"; cmp -s r.sol ../fresh.sol && echo whole
)sh",
         "status 0\nwhole\n"},
        {"close_of_standard_output_fails", kUnderStrace + R"sh(
strace -o /dev/null -P "$W/out.txt" -e trace=close -e inject=close:error=EIO "$R/Kirv" --nologo \
  -d 3 a.pdb b.pdb > out.txt 2> ../err
echo "status $?"; cat ../err; grep -q 'RMSD' out.txt && echo 'report written'
)sh",
         "status 1\nERROR: Can not write the standard output!\nreport written\n"},
        {"close_of_standard_output_fails_with_nothing_written", kUnderStrace + R"sh(
strace -o /dev/null -P "$W/out.txt" -e trace=close -e inject=close:error=EIO "$R/Kirv" --nologo \
  -d 1 --output-solution r.sol a.pdb b.pdb > out.txt 2> ../err
echo "status $?"; cat ../err; cmp -s r.sol ../fresh.sol && echo whole
)sh",
         "status 1\nERROR: Can not write the standard output!\nwhole\n"},
    }),
    kirv_test::script_row_name);

// ---- Set-id bits ------------------------------------------------------------

// A user who may not keep the set-id bits through a write (nobody) keeps
// them on the file all the same: a new file takes its mode after its last
// write, and a file written in place gets them back. Where they cannot be
// given back (another user's file), a warning gives the mode the file has.
class SetIdBits : public testing::TestWithParam<ScriptCase> {};
TEST_P(SetIdBits, AreKept) { check(GetParam()); }
INSTANTIATE_TEST_SUITE_P(
    Rows, SetIdBits,
    testing::ValuesIn(std::vector<ScriptCase>{
        {"own_set_user_id_file_replaced", R"sh(mkdir own; chown nobody own
N sh -c 'echo old > own/r.sol; chmod 4755 own/r.sol'; before=$(stat -c %i own/r.sol)
NK --output-solution own/r.sol a.pdb b.pdb; echo "status $?"
cmp -s own/r.sol ../fresh.sol && echo whole; [ "$(stat -c %i own/r.sol)" != "$before" ] && echo replaced
stat -c '%U %a' own/r.sol; ls -A own
)sh",
         "status 0\nwhole\nreplaced\nnobody 4755\nr.sol\n", true},
        {"own_set_group_id_file_of_another_group_replaced", R"sh(mkdir own; chown nobody own
N sh -c 'echo old > own/r.pdb'; chgrp users own/r.pdb; chmod 2775 own/r.pdb
setpriv --reuid=65534 --regid=65534 --groups=users "$R/Kirv" --nologo -d 1 \
  --output-pdb own/r.pdb a.pdb b.pdb; echo "status $?"
cmp -s own/r.pdb ../fresh.pdb && echo whole; stat -c '%U %G %a' own/r.pdb; ls -A own
)sh",
         "status 0\nwhole\nnobody users 2775\nr.pdb\n", true},
        {"own_set_user_id_file_in_place", R"sh(mkdir ro; echo old > ro/r.sol; chown nobody ro/r.sol; chmod 4755 ro/r.sol
chmod 555 ro; before=$(stat -c %i ro/r.sol)
NK --output-solution ro/r.sol a.pdb b.pdb; echo "status $?"
cmp -s ro/r.sol ../fresh.sol && echo whole; [ "$(stat -c %i ro/r.sol)" = "$before" ] && echo 'same inode'
stat -c '%U %a' ro/r.sol; ls -A ro
)sh",
         "status 0\nwhole\nsame inode\nnobody 4755\nr.sol\n", true},
        // root's group-writable file: the write clears the bit, and only
        // its owner may give it back.
        {"another_users_set_group_id_file_in_place", R"sh(shared_file; chmod 2775 ro/r.sol
N "$R/Kirv" --nologo -d 2 --output-solution ro/r.sol a.pdb b.pdb; echo "status $?"
cmp -s ro/r.sol ../fresh.sol && echo whole; stat -c '%U %a' ro/r.sol; ls -A ro
)sh",
         "WARNING: Can not give the file ro/r.sol back its mode 2775 after the write: its mode "
         "is now 0775!\nstatus 0\nwhole\nroot 775\nr.sol\n",
         true},
        // root keeps every bit through a write.
        {"set_user_id_file_replaced_by_root", R"sh(echo old > r.sol; chown nobody r.sol; chmod 6755 r.sol
K --output-solution r.sol a.pdb b.pdb; echo "status $?"
cmp -s r.sol ../fresh.sol && echo whole; stat -c '%U %a' r.sol
)sh",
         "status 0\nwhole\nnobody 6755\n", true},
    }),
    kirv_test::script_row_name);

// ---- Two runs that write one file in place at once ---------------------------

// In a folder that the user nobody cannot write, the first run is held
// back at its cut to length (2.5 s), and the second starts a second after
// it. Each ends with status 0, and the file holds one run's whole result:
// the second's, since it waits for the first. ../short.sol is the result of
// residues 1-10, shorter than ../fresh.sol.
// A script that opens a descriptor of the file first (exec 7< ro/r.sol) gives
// it as before.
std::string runs_at_once_row(const std::string& first, const std::string& second,
                             const std::string& before = "") {
  return kUnderStrace + R"sh(K --output-solution ../short.sol a.pdb:A:1:10 b.pdb:A:1:10
shared_file
)sh" + before + R"sh(N strace -o /dev/null -e inject=ftruncate:delay_enter=2500000 "$R/Kirv" --nologo -d 1 \
  --output-solution ro/r.sol )sh" + first + R"sh( & first=$!
sleep 1; N "$R/Kirv" --nologo -d 1 --output-solution ro/r.sol )sh" + second + R"sh(
echo "second status $?"; wait $first; echo "first status $?"
cmp -s ro/r.sol ../fresh.sol && echo 'the whole long result'
cmp -s ro/r.sol ../short.sol && echo 'the whole short result'
ls -A ro
)sh";
}

class InPlaceRunsAtOnce : public testing::TestWithParam<ScriptCase> {};
TEST_P(InPlaceRunsAtOnce, LeaveOneWholeResult) { check(GetParam()); }
INSTANTIATE_TEST_SUITE_P(
    Rows, InPlaceRunsAtOnce,
    testing::ValuesIn(std::vector<ScriptCase>{
        {"long_result_first", runs_at_once_row("a.pdb b.pdb", "a.pdb:A:1:10 b.pdb:A:1:10"),
         "second status 0\nfirst status 0\nthe whole short result\nr.sol\n", true},
        {"short_result_first", runs_at_once_row("a.pdb:A:1:10 b.pdb:A:1:10", "a.pdb b.pdb"),
         "second status 0\nfirst status 0\nthe whole long result\nr.sol\n", true},
    }),
    kirv_test::script_row_name);

// ---- A write in place beside a run that replaces the file --------------------

// The run that writes ro/r.sol in place (nobody, in a folder it cannot
// write) has opened the file and is held back before it takes the lock
// (2 s); 0.8 s later root replaces the file. The run in place then writes
// the file that the name shows, and its result is the one left: it took
// the lock last. ../short.sol is the result of residues 1-10.
std::string beside_a_replace_row(const std::string& in_place, const std::string& replacing) {
  return kUnderStrace + R"sh(K --output-solution ../short.sol a.pdb:A:1:10 b.pdb:A:1:10
shared_file
N strace -o /dev/null -e inject=flock:delay_enter=2000000 "$R/Kirv" --nologo -d 1 \
  --output-solution ro/r.sol )sh" + in_place + R"sh( & first=$!
sleep 0.8; K --output-solution ro/r.sol )sh" + replacing + R"sh(
echo "replacing status $?"; wait $first; echo "in place status $?"
cmp -s ro/r.sol ../fresh.sol && echo 'the whole long result'
cmp -s ro/r.sol ../short.sol && echo 'the whole short result'
stat -c '%U %G %a' ro/r.sol; ls -A ro
)sh";
}

class InPlaceBesideAReplace : public testing::TestWithParam<ScriptCase> {};
TEST_P(InPlaceBesideAReplace, LeavesTheResultOfTheLastLock) { check(GetParam()); }
INSTANTIATE_TEST_SUITE_P(
    Rows, InPlaceBesideAReplace,
    testing::ValuesIn(std::vector<ScriptCase>{
        {"long_result_in_place",
         beside_a_replace_row("a.pdb b.pdb", "a.pdb:A:1:10 b.pdb:A:1:10"),
         "replacing status 0\nin place status 0\nthe whole long result\nroot nogroup 664\nr.sol\n",
         true},
        {"short_result_in_place",
         beside_a_replace_row("a.pdb:A:1:10 b.pdb:A:1:10", "a.pdb b.pdb"),
         "replacing status 0\nin place status 0\nthe whole short result\nroot nogroup 664\nr.sol\n",
         true},
        // A run that replaces a file waits for the lock that a write in
        // place holds (here another program's, for 2 s), so the name never
        // moves during such a write.
        {"replace_waits_for_the_lock", R"sh(echo old > r.sol
flock r.sol sh -c ': > ../held; sleep 2; echo "lock let go" >> ../order' & holder=$!
until [ -e ../held ]; do sleep 0.05; done
K --output-solution r.sol a.pdb b.pdb; echo "replace ended, status $?" >> ../order
wait $holder; cat ../order; cmp -s r.sol ../fresh.sol && echo whole
)sh",
         "lock let go\nreplace ended, status 0\nwhole\n"},
    }),
    kirv_test::script_row_name);

// ---- A lock that the caller holds -------------------------------------------------

// A script that holds the output's lock while it runs Kirv (flock(1), or
// flock on a descriptor of its own) hands the run a descriptor of that
// file through which the lock is held: the run does not wait for that
// lock, which is held until it ends, and writes the file all the same. A
// descriptor of the file that holds no lock (exec 7<) is no such lock: the
// run waits for any other holder, another program's or another run's. Each
// run is given 60 s.
const std::string kOtherHolder = R"sh(
other_holds() {
  flock "$1" sh -c ': > ../held; sleep 2; echo "lock let go" >> ../order' & holder=$!
  until [ -e ../held ]; do sleep 0.05; done
}
)sh";

class CallersLock : public testing::TestWithParam<ScriptCase> {};
TEST_P(CallersLock, IsSkippedOnlyWhereHeldThroughAHandedFile) { check(GetParam()); }
INSTANTIATE_TEST_SUITE_P(
    Rows, CallersLock,
    testing::ValuesIn(std::vector<ScriptCase>{
        {"handed_read_only_descriptor_beside_another_holder_replace",
         kOtherHolder + R"sh(echo old > r.sol; other_holds r.sol; exec 7< r.sol
timeout 60 "$R/Kirv" --nologo -d 1 --output-solution r.sol a.pdb b.pdb
echo "run ended, status $?" >> ../order; exec 7<&-
wait $holder; cat ../order; cmp -s r.sol ../fresh.sol && echo whole
)sh",
         "lock let go\nrun ended, status 0\nwhole\n"},
        {"handed_read_only_descriptor_beside_another_holder_in_place",
         kOtherHolder + R"sh(shared_file; other_holds ro/r.sol; exec 7< ro/r.sol
timeout 60 setpriv --reuid=65534 --regid=65534 --clear-groups "$R/Kirv" --nologo -d 1 \
  --output-solution ro/r.sol a.pdb b.pdb
echo "run ended, status $?" >> ../order; exec 7<&-
wait $holder; cat ../order; cmp -s ro/r.sol ../fresh.sol && echo whole
)sh",
         "lock let go\nrun ended, status 0\nwhole\n", true},
        {"two_in_place_runs_with_a_handed_read_only_descriptor",
         runs_at_once_row("a.pdb b.pdb", "a.pdb:A:1:10 b.pdb:A:1:10", "exec 7< ro/r.sol\n"),
         "second status 0\nfirst status 0\nthe whole short result\nr.sol\n", true},
        {"lock_of_a_descriptor_of_nobody_in_place", R"sh(shared_file
N sh -c 'exec 9>> ro/r.sol; flock 9; exec timeout 60 "$0" --nologo -d 1 --output-solution ro/r.sol a.pdb b.pdb' "$R/Kirv"
echo "status $?"; cmp -s ro/r.sol ../fresh.sol && echo whole; ls -A ro
)sh",
         "status 0\nwhole\nr.sol\n", true},
        {"flock_command_replace", R"sh(echo old > r.sol
timeout 60 flock r.sol "$R/Kirv" --nologo -d 1 --output-solution r.sol a.pdb b.pdb
echo "status $?"; cmp -s r.sol ../fresh.sol && echo whole
)sh",
         "status 0\nwhole\n"},
        {"flock_command_in_place", R"sh(shared_file
timeout 60 flock ro/r.sol setpriv --reuid=65534 --regid=65534 --clear-groups "$R/Kirv" \
  --nologo -d 1 --output-solution ro/r.sol a.pdb b.pdb
echo "status $?"; cmp -s ro/r.sol ../fresh.sol && echo whole; ls -A ro
)sh",
         "status 0\nwhole\nr.sol\n", true},
        {"lock_of_a_descriptor_of_the_shell", R"sh(echo old > r.pdb; exec 9>> r.pdb; flock 9
timeout 60 "$R/Kirv" --nologo -d 1 --output-pdb r.pdb a.pdb b.pdb
echo "status $?"; exec 9>&-; cmp -s r.pdb ../fresh.pdb && echo whole
)sh",
         "status 0\nwhole\n"},
    }),
    kirv_test::script_row_name);

// ---- Files that this run made, left whichever call fails ----------------------

// Each fstatat (newfstatat) or unlinkat call of a run fails in turn, in a
// run that succeeds and in one whose sync fails, for a new output and one
// that replaces a file: every file .r.sol.XXXXXX left in out/ must be named
// in a warning. (A run that replaces a file and succeeds removes nothing.)
std::string files_left_row(const std::string& call, bool existing, bool failed_sync) {
  const std::string setup = existing ? "echo old > out/r.sol" : "rm -f out/r.sol";
  const std::string sync = failed_sync ? " -e inject=fsync:error=EIO" : "";
  return kUnderStrace + "call=" + call + "\nsetup() { " + setup + "; }\nsync='" + sync + "'\n" +
         R"sh(mkdir out; set -- "$R/Kirv" --nologo -d 2 --output-solution out/r.sol a.pdb b.pdb
setup; strace -o ../trace -e trace=$call "$@" > /dev/null 2>&1
calls=$(grep -c "^$call(" ../trace); left=0
for n in $(seq 1 $((calls + 2))); do
  setup; strace -o /dev/null -e inject=$call:error=EIO:when=$n $sync "$@" > /dev/null 2> ../err
  for f in $(ls -A out | grep '^\.r\.sol\.'); do
    grep -qF "WARNING: Can not remove the file out/$f that this run made: " ../err ||
      echo "call $n: $f left unnamed"
    left=$((left + 1)); rm -f "out/$f"
  done
done
if [ "$left" -gt 0 ]; then echo 'some left, each named'; else echo 'none left'; fi
)sh";
}

const std::string kEachNamed = "some left, each named\n";

class FilesLeft : public testing::TestWithParam<ScriptCase> {};
TEST_P(FilesLeft, AreNamed) { check(GetParam()); }
INSTANTIATE_TEST_SUITE_P(
    Rows, FilesLeft,
    testing::ValuesIn(std::vector<ScriptCase>{
        {"fstatat_new_output", files_left_row("newfstatat", false, false), kEachNamed},
        {"fstatat_replaced_output", files_left_row("newfstatat", true, false), "none left\n"},
        {"fstatat_new_output_failed_sync", files_left_row("newfstatat", false, true), kEachNamed},
        {"fstatat_replaced_output_failed_sync", files_left_row("newfstatat", true, true),
         kEachNamed},
        {"unlinkat_new_output", files_left_row("unlinkat", false, false), kEachNamed},
        {"unlinkat_replaced_output_failed_sync", files_left_row("unlinkat", true, true),
         kEachNamed},
    }),
    kirv_test::script_row_name);

// ---- A write in place whose old content cannot be written back ----------------

// The line says so; where the old content does go back, the line is the
// usual one and the file holds it.
const std::string kPartsOfBoth =
    "ERROR: Can not write the file: ro/r.sol, nor write its old content back: it may hold parts "
    "of both!\n\nstatus 1\n";

class FailedWriteBack : public testing::TestWithParam<ScriptCase> {};
TEST_P(FailedWriteBack, IsSaid) { check(GetParam()); }
INSTANTIATE_TEST_SUITE_P(
    Rows, FailedWriteBack,
    testing::ValuesIn(std::vector<ScriptCase>{
        {"cut_fails_then_the_write_back", kUnderStrace + R"sh(shared_file
N strace -o /dev/null -e inject=ftruncate:error=EIO -e inject=pwrite64:error=EIO:when=2 \
  "$R/Kirv" --nologo -d 1 --output-solution ro/r.sol a.pdb b.pdb; echo "status $?"
head -n 1 ro/r.sol; ls -A ro
)sh",
         kPartsOfBoth + "[Abstact]\nr.sol\n", true},
        // Every sync fails: the old content is there, but not known to be
        // on the disk.
        {"every_sync_fails", kUnderStrace + R"sh(shared_file
N strace -o /dev/null -e inject=fsync:error=EIO "$R/Kirv" --nologo -d 1 \
  --output-solution ro/r.sol a.pdb b.pdb; echo "status $?"; cat ro/r.sol; ls -A ro
)sh",
         kPartsOfBoth + "old\nr.sol\n", true},
        // A file that may be written but not read: its old content was
        // never held. The PDB result stops at the 1 KiB limit.
        {"file_that_cannot_be_read", R"sh(mkdir ro; head -c 2000 /dev/zero | tr '\0' o > ro/r.pdb
chgrp 65534 ro/r.pdb; chmod 620 ro/r.pdb; chmod 555 ro
(ulimit -f 1; NK --output-pdb ro/r.pdb a.pdb b.pdb); echo "status $?"
head -c 6 ro/r.pdb; tail -c 3 ro/r.pdb; echo; wc -c < ro/r.pdb; ls -A ro
)sh",
         "ERROR: Can not write the file: ro/r.pdb, nor write its old content back: it may hold "
         "parts of both!\n\nstatus 1\nHEADERooo\n2000\nr.pdb\n",
         true},
        {"write_back_succeeds", kUnderStrace + R"sh(shared_file
N strace -o /dev/null -e inject=ftruncate:error=EIO:when=1 "$R/Kirv" --nologo -d 1 \
  --output-solution ro/r.sol a.pdb b.pdb; echo "status $?"; cat ro/r.sol; ls -A ro
)sh",
         "ERROR: Can not write the file: ro/r.sol\n\nstatus 1\nold\nr.sol\n", true},
    }),
    kirv_test::script_row_name);

// ---- A sync or a close that fails ------------------------------------------

// close_of_new_file NAME COMMAND...: runs the command traced and prints
// which of its close calls closes the last file it made as .NAME.XXXXXX (a
// run's calls come in the same order every time). The caller puts back
// what the traced run changed.
const std::string kCloseOfNewFile = kUnderStrace + R"sh(close_of_new_file() {
  local name=$1; shift
  strace -o ../trace -e trace=openat,close "$@" > /dev/null 2>&1
  awk -v made="\".$name." '/^close\(/ { n++; if (fd != "" && $0 ~ "^close\\(" fd "\\)") { k = n; fd = "" } }
      /^openat\(/ && index($0, made) { fd = $NF }
      END { print k }' ../trace
}
)sh";

// The error line, the status, and what the folder then holds: the old file
// as it was, and nothing under a new name.
const std::string kFailedNew = "ERROR: Can not write the file: r.sol\n\nstatus 1\na.pdb\nb.pdb\n";
const std::string kFailedOld =
    "ERROR: Can not write the file: r.sol\n\nstatus 1\nold\na.pdb\nb.pdb\nr.sol\n";
const std::string kFailedInPlace = "ERROR: Can not write the file: ro/r.sol\n\nstatus 1\nold\nr.sol\n";

class FailedSyncOrClose : public testing::TestWithParam<ScriptCase> {};
TEST_P(FailedSyncOrClose, IsAFailedWrite) { check(GetParam()); }
INSTANTIATE_TEST_SUITE_P(
    Rows, FailedSyncOrClose,
    testing::ValuesIn(std::vector<ScriptCase>{
        {"sync_of_a_new_file", kUnderStrace + R"sh(strace -o /dev/null -e inject=fsync:error=EIO "$R/Kirv" --nologo -d 1 \
  --output-solution r.sol a.pdb b.pdb; echo "status $?"; ls -A
)sh",
         kFailedNew},
        {"sync_of_a_replacing_file", kUnderStrace + R"sh(echo old > r.sol
strace -o /dev/null -e inject=fsync:error=EIO "$R/Kirv" --nologo -d 1 \
  --output-solution r.sol a.pdb b.pdb; echo "status $?"; cat r.sol; ls -A
)sh",
         kFailedOld},
        {"sync_in_place", kUnderStrace + R"sh(shared_file
N strace -o /dev/null -e inject=fsync:error=EIO:when=1 "$R/Kirv" --nologo -d 1 \
  --output-solution ro/r.sol a.pdb b.pdb; echo "status $?"; cat ro/r.sol; ls -A ro
)sh",
         kFailedInPlace, true},
        {"close_of_a_new_file", kCloseOfNewFile + R"sh(set -- "$R/Kirv" --nologo -d 1 --output-solution r.sol a.pdb b.pdb
n=$(close_of_new_file r.sol "$@"); rm r.sol
strace -o /dev/null -e inject=close:error=EIO:when=$n "$@"; echo "status $?"; ls -A
)sh",
         kFailedNew},
        {"close_of_a_replacing_file", kCloseOfNewFile + R"sh(set -- "$R/Kirv" --nologo -d 1 --output-solution r.sol a.pdb b.pdb
echo old > r.sol; n=$(close_of_new_file r.sol "$@"); echo old > r.sol
strace -o /dev/null -e inject=close:error=EIO:when=$n "$@"; echo "status $?"; cat r.sol; ls -A
)sh",
         kFailedOld},
        // The close of the descriptor that the result was written through
        // (found in a traced run), not the check's nor the write-back's.
        {"close_in_place", kUnderStrace + R"sh(shared_file
set -- "$R/Kirv" --nologo -d 1 --output-solution ro/r.sol a.pdb b.pdb
: > ../trace; chmod 666 ../trace; N strace -o ../trace -e trace=close,pwrite64 "$@" > /dev/null 2>&1
n=$(awk '/^close\(/ { n++; if (fd != "" && $0 ~ "^close\\(" fd "\\)") { print n; exit } }
         /^pwrite64\(/ && fd == "" { split($0, a, /[(,]/); fd = a[2] }' ../trace)
chmod 755 ro; rm -r ro; shared_file
N strace -o /dev/null -e inject=close:error=EIO:when=$n "$@"
echo "status $?"; cat ro/r.sol; ls -A ro
)sh",
         kFailedInPlace, true},
    }),
    kirv_test::script_row_name);

// ---- Who owns a replaced file --------------------------------------------------

// Where the new file cannot be given the old one's owner, group and mode,
// the old file is written where it is: it keeps them, and its inode.
class ReplacedFileIdentity : public testing::TestWithParam<ScriptCase> {};
TEST_P(ReplacedFileIdentity, IsKeptOrTheFileIsWrittenInPlace) { check(GetParam()); }
INSTANTIATE_TEST_SUITE_P(
    Rows, ReplacedFileIdentity,
    testing::ValuesIn(std::vector<ScriptCase>{
        {"refused_mode", kUnderStrace + R"sh(echo old > r.sol; chmod 640 r.sol; before=$(stat -c %i r.sol)
strace -o /dev/null -e inject=fchmod:error=EPERM "$R/Kirv" --nologo -d 1 \
  --output-solution r.sol a.pdb b.pdb; echo "status $?"
cmp -s r.sol ../fresh.sol && echo whole; [ "$(stat -c %i r.sol)" = "$before" ] && echo 'same inode'
stat -c %a r.sol; ls -A
)sh",
         "status 0\nwhole\nsame inode\n640\na.pdb\nb.pdb\nr.sol\n"},
        {"refused_owner", kUnderStrace + R"sh(echo old > r.sol; chown nobody r.sol; chmod 604 r.sol
strace -o /dev/null -e inject=fchown:error=EPERM "$R/Kirv" --nologo -d 1 \
  --output-solution r.sol a.pdb b.pdb; echo "status $?"
cmp -s r.sol ../fresh.sol && echo whole; stat -c '%U %a' r.sol; ls -A
)sh",
         "status 0\nwhole\nnobody 604\na.pdb\nb.pdb\nr.sol\n", true},
        {"another_users_file_in_ones_own_folder", R"sh(mkdir own; chown nobody own
echo old > own/r.pdb; chmod 666 own/r.pdb
N "$R/Kirv" --nologo -d 1 \
  --output-pdb own/r.pdb a.pdb b.pdb; echo "status $?"
cmp -s own/r.pdb ../fresh.pdb && echo whole; stat -c '%U %G %a' own/r.pdb; ls -A own
)sh",
         "status 0\nwhole\nroot root 666\nr.pdb\n", true},
    }),
    kirv_test::script_row_name);

// ---- A look that fails --------------------------------------------------------

// Each newfstatat, fstat, fcntl, statx, readlinkat, fchmod and fchown call
// of a run fails in turn (EIO). Only a refusal of the system ("not
// allowed") may lead to another way of writing; any other failure refuses
// the output or fails the write. So each run either ends with status 0 and
// the result where it was asked for, or with status 1 (127 where the
// loader could not start the program) and the old content untouched; a
// file that is written through, or appended to, keeps its inode. The row
// defines setup (the files before a run), go (one run, under the command
// given) and judge (true where the outcome is one of those two).
const std::string kFailedLook = kUnderStrace + R"sh(
sweep() {
  for call in newfstatat fstat fcntl statx readlinkat fchmod fchown; do
    setup; go strace -o ../trace -e trace=$call; calls=$(grep -c "^$call(" ../trace)
    for n in $(seq 1 $calls); do
      setup; go strace -o /dev/null -e inject=$call:error=EIO:when=$n
      judge || echo "$call call $n: status $(cat ../st)"
    done
  done
  echo 'each call failed in turn'
}
failed() { [ "$(cat ../st)" = 1 ] || [ "$(cat ../st)" = 127 ]; }
)sh";

class FailedLook : public testing::TestWithParam<ScriptCase> {};
TEST_P(FailedLook, KeepsTheOldFileOrWritesWhereAsked) { check(GetParam()); }
INSTANTIATE_TEST_SUITE_P(
    Rows, FailedLook,
    testing::ValuesIn(std::vector<ScriptCase>{
        // A descriptor that the shell appends to (exec 3>>log), named by
        // its number: never a new file under the name of the file it is
        // open on.
        {"handed_descriptor", kFailedLook + R"sh(echo before > log; inode=$(stat -c %i log)
setup() { echo before > log; }
go() { (exec 3>> log; "$@" "$R/Kirv" --nologo -d 0 --output-solution /dev/fd/3 a.pdb b.pdb \
          2> /dev/null; echo $? > ../st; echo after >&3); }
judge() {
  [ "$(stat -c %i log)" = "$inode" ] || return 1
  if failed; then printf 'before\nafter\n' | cmp -s - log
  else (echo before; cat ../fresh.sol; echo after) | cmp -s - log; fi
}
sweep
)sh",
         "each call failed in turn\n"},
        // An output named by the file that standard output appends to.
        {"file_of_standard_output", kFailedLook + R"sh(echo keep > out.txt; inode=$(stat -c %i out.txt)
setup() { echo keep > out.txt; }
go() { "$@" "$R/Kirv" --nologo -d 0 --output-solution out.txt a.pdb b.pdb >> out.txt \
         2> /dev/null; echo $? > ../st; }
judge() {
  [ "$(stat -c %i out.txt)" = "$inode" ] || return 1
  if failed; then echo keep | cmp -s - out.txt; else (echo keep; cat ../fresh.sol) | cmp -s - out.txt; fi
}
sweep
)sh",
         "each call failed in turn\n"},
        // A file with a second name, replaced under its own name or through
        // a link: the second name keeps the old content whatever fails.
        {"file_with_a_second_name", kFailedLook + R"sh(for output in r.sol l.sol; do
setup() { rm -f r.sol backup.sol l.sol; echo old > r.sol; ln r.sol backup.sol; ln -s r.sol l.sol; }
go() { "$@" "$R/Kirv" --nologo -d 0 --output-solution $output a.pdb b.pdb 2> /dev/null
       echo $? > ../st; }
judge() {
  echo old | cmp -s - backup.sol && [ -L l.sol ] || return 1
  if failed; then echo old | cmp -s - r.sol; else cmp -s ../fresh.sol r.sol; fi
}
sweep
done
)sh",
         "each call failed in turn\neach call failed in turn\n"},
    }),
    kirv_test::script_row_name);

// ---- A file that the run made and cannot remove --------------------------------

// Each such file is named in a warning; the status is what it would be. The
// six letters or digits of a new file's name are shown as XXXXXX.
const std::string kUnremovable = kUnderStrace + R"sh(export LC_ALL=C
mask() { sed -E 's/(\.[A-Za-z0-9_.]+\.)[A-Za-z0-9]{6}/\1XXXXXX/g'; }
KW() { "$R/Kirv" --nologo -d 2 "$@"; }
# ao/d: a folder with the append-only attribute on an ext4 file system of its own.
append_only_folder() {
  { truncate -s 8M ../ao.img && mkfs.ext4 -q ../ao.img && mkdir ao &&
    mount -o loop ../ao.img ao; } > /dev/null 2>&1 ||
    { echo 'SKIP: no ext4 image can be mounted here'; rmdir ao 2> /dev/null; exit 0; }
  trap 'cd "$W"; chattr -a ao/d; umount ao' EXIT
  mkdir ao/d
}
)sh";

class UnremovableFile : public testing::TestWithParam<ScriptCase> {};
TEST_P(UnremovableFile, IsNamed) { check(GetParam()); }
INSTANTIATE_TEST_SUITE_P(
    Rows, UnremovableFile,
    testing::ValuesIn(std::vector<ScriptCase>{
        // The rename over x.sol is refused, so x.sol is written where it is;
        // the new file stays.
        {"append_only_folder_existing_output", kUnremovable + R"sh(append_only_folder
echo old > ao/d/x.sol; chattr +a ao/d
KW --output-solution ao/d/x.sol a.pdb b.pdb 2>&1 | mask; echo "status ${PIPESTATUS[0]}"
cmp -s ao/d/x.sol ../fresh.sol && echo whole; ls -A ao/d | mask
)sh",
         "WARNING: Can not remove the file ao/d/.x.sol.XXXXXX that this run made: Operation "
         "not permitted!\nstatus 0\nwhole\n.x.sol.XXXXXX\nx.sol\n",
         true},
        // No new file can take a name there: the check's file and the
        // writer's stay.
        {"append_only_folder_new_output", kUnremovable + R"sh(append_only_folder
chattr +a ao/d; cd ao
KW --output-solution d/n.sol ../a.pdb ../b.pdb 2>&1 | mask; echo "status ${PIPESTATUS[0]}"
ls -A d | mask
)sh",
         "WARNING: Can not remove the file d/.n.sol.XXXXXX that this run made: Operation not "
         "permitted!\nWARNING: Can not remove the file d/.n.sol.XXXXXX that this run made: "
         "Operation not permitted!\nERROR: Can not write the file: d/n.sol\n\nstatus 1\n"
         ".n.sol.XXXXXX\n.n.sol.XXXXXX\n",
         true},
        // A removal that the disk refuses: the check's file of a new output.
        {"check_file_on_a_failing_disk", kUnremovable + R"sh(mkdir out
strace -o /dev/null -e inject=unlinkat:error=EIO "$R/Kirv" --nologo -d 2 \
  --output-solution out/n.sol a.pdb b.pdb 2>&1 | mask; echo "status ${PIPESTATUS[0]}"
cmp -s out/n.sol ../fresh.sol && echo whole; ls -A out | mask
)sh",
         "WARNING: Can not remove the file out/.n.sol.XXXXXX that this run made: Input/output "
         "error!\nstatus 0\nwhole\n.n.sol.XXXXXX\nn.sol\n"},
        // And the writer's new file after a failed write, reached through a
        // link: the file is named in the folder where it lies.
        {"new_file_after_a_failed_write", kUnremovable + R"sh(mkdir out; echo old > out/r.pdb; ln -s out/r.pdb l.pdb
(ulimit -f 1; strace -o /dev/null -e inject=unlinkat:error=EIO "$R/Kirv" --nologo -d 2 \
  --output-pdb l.pdb a.pdb b.pdb 2>&1 | mask; echo "status ${PIPESTATUS[0]}")
cat out/r.pdb; ls -A out | mask
)sh",
         "WARNING: Can not remove the file out/.r.pdb.XXXXXX that this run made: Input/output "
         "error!\nERROR: Can not write the file: l.pdb\n\nstatus 1\nold\n.r.pdb.XXXXXX\nr.pdb\n"},
    }),
    kirv_test::script_row_name);

// A socket is no file that can be written: refused before the work, and
// left as it was.
TEST(UnwritableOutput, SocketIsRefusedBeforeTheWork) {
  WorkDir dir;
  dir.write("a.pdb", backbone_protein("1AAA"));
  dir.write("b.pdb", backbone_protein("2BBB", 3.0));
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  const std::string path = dir.file("r.sock");
  ASSERT_LT(path.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  const kirv_test::RunResult result =
      kirv_test::run_kirv({"--nologo", "--output-solution", "r.sock", "a.pdb", "b.pdb"}, dir);
  ::close(fd);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "ERROR: Can not open the file: r.sock\n\n");
  struct stat info;
  EXPECT_TRUE(::lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode));
}

// ---- What the look found is what is opened and compared -----------------------

// Each row changes what a name shows while a run is held back (strace) at a
// point of its look. The check holds each output it looked at until every
// comparison is made, so a freed inode that another file takes is never
// taken for the output; it opens the file it looked at, not what the name
// shows later; a device or FIFO is written only where the name still shows
// it; and a device that cannot be opened is refused before the work.
class LookedAtFile : public testing::TestWithParam<ScriptCase> {};
TEST_P(LookedAtFile, IsTheOneOpenedAndCompared) { check(GetParam()); }
INSTANTIATE_TEST_SUITE_P(
    Rows, LookedAtFile,
    testing::ValuesIn(std::vector<ScriptCase>{
        // A file system with no free inode: while the run is held back at
        // its first look at r.pdb, s.sol is removed and a new file is
        // renamed over r.pdb. It could take only the inode of s.sol, which
        // the check still holds, so it cannot be made; one inode is freed
        // instead for the run's own files.
        {"inode_of_an_output_freed_during_the_check", kUnderStrace + R"sh(
{ truncate -s 8M ../full.img && mkfs.ext4 -q -N 16 ../full.img && mkdir full &&
  mount -o loop ../full.img full; } > /dev/null 2>&1 ||
  { echo 'SKIP: no ext4 image can be mounted here'; rmdir full 2> /dev/null; exit 0; }
trap 'cd "$W"; umount full' EXIT
echo old > full/s.sol; echo old > full/r.pdb
i=0; while { : > full/f$i; } 2> /dev/null; do i=$((i + 1)); done; rm -f full/f$i
strace -o /dev/null -P "$W/full/r.pdb" -e trace=%file -e inject=%file:delay_enter=2000000:when=1 \
  "$R/Kirv" --nologo -d 1 --output-solution full/s.sol --output-pdb full/r.pdb a.pdb b.pdb & run=$!
sleep 1; rm full/s.sol
if { echo other > full/other; } 2> /dev/null; then mv full/other full/r.pdb; echo 'freed inode taken'
else rm full/f0; fi
wait $run; echo "status $?"
cmp -s full/s.sol ../fresh.sol && cmp -s full/r.pdb ../fresh.pdb && echo whole
)sh",
         "status 0\nwhole\n", true},
        // A FIFO with a reader under the name of an existing output, put
        // there right after the check's look: the check opens the file it
        // looked at and neither waits nor takes the reader's end of data;
        // the writer then finds a FIFO where the check found a file, and
        // writes nothing into it.
        {"fifo_put_under_an_output_after_the_look", kUnderStrace + R"sh(echo old > r.sol
timeout 20 strace -o /dev/null -P "$W/r.sol" -e trace=%file \
  -e inject=%file:delay_exit=1500000:when=1 "$R/Kirv" --nologo -d 1 \
  --output-solution r.sol a.pdb b.pdb & run=$!
sleep 0.7; rm r.sol; mkfifo r.sol; (timeout 5 cat r.sol > ../got &); wait $run; echo "status $?"
: > r.sol; sleep 0.2; [ -s ../got ] || echo 'the reader has nothing'
)sh",
         "ERROR: Can not open the file: r.sol\n\nstatus 1\nthe reader has nothing\n"},
        // A FIFO output whose name becomes a link to another file just
        // before the writer opens it (held back at its last open of the
        // name): that file is neither emptied nor written.
        {"fifo_replaced_by_a_link_before_the_write", kUnderStrace + R"sh(echo precious > precious.txt
mkfifo p; (timeout 20 cat p > /dev/null &)
strace -o ../trace -e trace=openat "$R/Kirv" --nologo -d 1 --output-solution p a.pdb b.pdb
n=$(awk '/^openat\(/ { k++ } /^openat\(AT_FDCWD, "p",/ { n = k } END { print n }' ../trace)
timeout 20 strace -o /dev/null -e inject=openat:delay_enter=1500000:when=$n "$R/Kirv" --nologo -d 1 \
  --output-solution p a.pdb b.pdb & run=$!
sleep 0.7; rm p; ln -s precious.txt p; wait $run; echo "status $?"; cat precious.txt
)sh",
         "ERROR: Can not open the file: p\n\nstatus 1\nprecious\n"},
        // A device that cannot be opened (a terminal of a session that has
        // none) is refused by the check: no work is done (no timer).
        {"device_that_cannot_be_opened", R"sh(setsid "$R/Kirv" --nologo -d 5 --output-solution /dev/tty a.pdb b.pdb < /dev/null > /dev/null 2> ../err
echo "status $?"; grep -c TIMER ../err; grep ERROR ../err
)sh",
         "status 1\n0\nERROR: Can not open the file: /dev/tty\n"},
    }),
    kirv_test::script_row_name);

// ---- The check before the work, and runs at once ----------------------------

class OtherRunsFiles : public testing::TestWithParam<ScriptCase> {};
TEST_P(OtherRunsFiles, AreNeverTaken) { check(GetParam()); }
INSTANTIATE_TEST_SUITE_P(
    Rows, OtherRunsFiles,
    testing::ValuesIn(std::vector<ScriptCase>{
        // Another program's file that takes the output's name while the
        // check is held back (each removal of a file waits 2 seconds) is
        // never removed; the run's own write then fails (no file may grow).
        {"file_that_arrives_during_the_check",
         "strace -f -o /dev/null -e trace=unlink,unlinkat "
         "-e inject=unlink,unlinkat:delay_enter=2000000 "
         "bash -c 'ulimit -f 0; exec \"$0\" --nologo -d 0 a.pdb b.pdb --output-solution s.sol' "
         "\"$R/Kirv\" &\n"
         "sleep 1; echo other > ../x && mv ../x s.sol; wait $!; echo \"status $?\"\n"
         "cat s.sol; ls -A\n",
         "status 1\nother\na.pdb\nb.pdb\ns.sol\n"},
        // Four runs at once on the same new outputs, many times over: each
        // ends well and leaves whole files.
        {"four_runs_at_once",
         "bad=0\n"
         "for round in $(seq 25); do\n"
         "  rm -f s.sol r.pdb; pids=\"\"\n"
         "  for i in 1 2 3 4; do K --output-solution s.sol --output-pdb r.pdb a.pdb b.pdb "
         "& pids=\"$pids $!\"; done\n"
         "  for p in $pids; do wait $p || bad=$((bad + 1)); done\n"
         "  cmp -s s.sol ../fresh.sol && cmp -s r.pdb ../fresh.pdb || bad=$((bad + 1))\n"
         "done\n"
         "echo \"$bad failed\"; ls -A\n",
         "0 failed\na.pdb\nb.pdb\nr.pdb\ns.sol\n"},
    }),
    kirv_test::script_row_name);

// ---- A name that changes while the run works -------------------------------

// Each row changes what an output's name shows while the run is held back
// right after its work (at the end of its timer, before any output is
// opened). The writer writes only where the name still shows what the
// check found: a regular file or no file (another run may make or replace
// it), the same device or FIFO, and never a file that the run read;
// otherwise "Can not open the file", nothing written, the file there left
// as it is, and no open waits for a reader. a.pdb is kept as ../a.orig.
// The change waits for strace's line of the delayed call in ../held, so
// that it comes after the check however slowly the run starts. The call
// held is the last reading of the process's clock (the timer's end),
// counted among all reads of clocks (a sanitizer's runtime reads one too).
const std::string kChangedDuringTheWork = kUnderStrace + R"sh(cp a.pdb ../a.orig
: > ../held; chmod 666 ../held
strace -f -qq -o ../clock -e trace=clock_gettime "$R/Kirv" --nologo -d 1 a.pdb b.pdb
n_clock=$(grep -n . ../clock | grep CLOCK_PROCESS_CPUTIME_ID | tail -1 | cut -d: -f1)
hold() { timeout 20 strace -f -qq -o ../held -e trace=clock_gettime \
  -e inject=clock_gettime:delay_exit=1500000:when=$n_clock "$R/Kirv" --nologo -d 1 "$@"; }
# change CMD: CMD runs while the run that follows is held back.
change() { : > ../held
  (for i in $(seq 400); do grep -q DELAYED ../held && break; sleep 0.05; done; eval "$1") & }
input_kept() { cmp -s a.pdb ../a.orig && echo 'a.pdb as it was'; }
)sh";

// s.sol, a solution of a.pdb onto b.pdb, and ../improved.sol, what its
// improvement gives; hold_improve improves s.sol in place, held back for
// 1.5 s right after its open of s.sol for reading.
const std::string kImproved = R"sh(cp ../fresh.sol s.sol
improve() { "$@" "$R/Kirv" --nologo -d 1 --improve s.sol --output-solution s.sol a.pdb b.pdb \
  > /dev/null; }
improve strace -o ../trace -e trace=openat; cp s.sol ../improved.sol; cp ../fresh.sol s.sol
n=$(grep '^openat(' ../trace | grep -n '"s.sol", O_RDONLY|O_CLOEXEC) =' | head -1 | cut -d: -f1)
hold_improve() { improve timeout 20 strace -o ../held -e trace=openat \
  -e inject=openat:delay_exit=1500000:when=$n; }
)sh";

// A row in which the change of out is refused: before makes the files, the
// change runs while the run writing option out is held back, and after
// prints what must then hold (after_out).
ScriptCase refused_change(const std::string& name, const std::string& before,
                          const std::string& change, const std::string& option,
                          const std::string& after, const std::string& after_out) {
  return {name,
          kChangedDuringTheWork + before + "\nchange '" + change + "'; hold " + option +
              " out a.pdb b.pdb; echo \"status $?\"; wait\n" + after + "\n",
          "ERROR: Can not open the file: out\n\nstatus 1\n" + after_out};
}

class ChangedDuringTheWork : public testing::TestWithParam<ScriptCase> {};
TEST_P(ChangedDuringTheWork, IsWrittenOnlyWhereTheCheckSawIt) { check(GetParam()); }
INSTANTIATE_TEST_SUITE_P(
    Rows, ChangedDuringTheWork,
    testing::ValuesIn(std::vector<ScriptCase>{
        {"fifo_made_a_link_to_another_file", kChangedDuringTheWork + R"sh(echo precious > victim
mkfifo out; (timeout 5 cat out > /dev/null &)
change 'rm out; ln -s victim out'; hold --output-pdb out a.pdb b.pdb; echo "status $?"; wait
cat victim
)sh",
         "ERROR: Can not open the file: out\n\nstatus 1\nprecious\n"},
        refused_change("file_made_a_link_to_an_input", "echo old > out", "rm out; ln -s a.pdb out",
                       "--output-solution", "input_kept", "a.pdb as it was\n"),
        refused_change("new_name_made_a_link_to_an_input", "", "ln -s a.pdb out", "--output-pdb",
                       "input_kept", "a.pdb as it was\n"),
        refused_change("file_made_a_hard_link_of_an_input", "echo old > out", "ln -f a.pdb out",
                       "--output-solution", "input_kept", "a.pdb as it was\n"),
        // The link is followed to the file that the run read, whatever name
        // it has now.
        refused_change("input_renamed_and_linked_to", "echo old > out",
                       "mv a.pdb moved.pdb; rm out; ln -s moved.pdb out", "--output-solution",
                       "cmp -s moved.pdb ../a.orig && echo 'moved.pdb as a.pdb was'",
                       "moved.pdb as a.pdb was\n"),
        refused_change("file_made_a_fifo_without_reader", "echo old > out", "rm out; mkfifo out",
                       "--output-solution", "[ -p out ] && echo 'still a FIFO'", "still a FIFO\n"),
        refused_change("new_name_made_a_fifo", "", "mkfifo out", "--output-pdb",
                       "[ -p out ] && echo 'still a FIFO'", "still a FIFO\n"),
        {"fifo_replaced_by_another_fifo", kChangedDuringTheWork + R"sh(mkfifo out
(timeout 5 cat out > /dev/null &)
change 'rm out; mkfifo out; (timeout 5 cat out > ../got &)'
hold --output-solution out a.pdb b.pdb; echo "status $?"; wait
timeout 2 sh -c ': > out'; sleep 0.2; [ -s ../got ] || echo 'the new reader has nothing'
)sh",
         "ERROR: Can not open the file: out\n\nstatus 1\nthe new reader has nothing\n"},
        // A file written where it is (no new file may be made in ro) whose
        // name becomes a link to an input that nobody may write.
        {"file_written_in_place_made_a_link_to_an_input", kChangedDuringTheWork + R"sh(shared_file
chmod 666 a.pdb; cp a.pdb ../a.orig
change 'rm ro/r.sol; ln -s ../a.pdb ro/r.sol'; N timeout 20 strace -f -qq -o ../held \
  -e trace=clock_gettime -e inject=clock_gettime:delay_exit=1500000:when=$n_clock "$R/Kirv" --nologo \
  -d 1 --output-solution ro/r.sol a.pdb b.pdb; echo "status $?"; wait
input_kept
)sh",
         "ERROR: Can not open the file: ro/r.sol\n\nstatus 1\na.pdb as it was\n", true},
        // The solution file improved in place is the one input that its
        // output may be; made a link to another input while the run is
        // held back right after it opened the solution to read it (an
        // improvement runs no timer), it is refused.
        {"solution_improved_in_place_made_a_link_to_an_input", kChangedDuringTheWork + kImproved +
             R"sh(change 'rm s.sol; ln -s a.pdb s.sol'; hold_improve; echo "status $?"; wait
input_kept
)sh",
         "ERROR: Can not open the file: s.sol\n\nstatus 1\na.pdb as it was\n"},
        {"solution_improved_in_place", kChangedDuringTheWork + kImproved + R"sh(change 'true'
hold_improve; echo "status $?"; wait; cmp -s s.sol ../improved.sol && echo 'improved in place'
)sh",
         "status 0\nimproved in place\n"},
        // What must still be written: another whole file in place of the
        // output, as another run leaves it; a new name made as a file; a FIFO
        // left as it is; a link that now leads to another file (written
        // there).
        {"file_replaced_by_another_file", kChangedDuringTheWork + R"sh(echo old > out
change 'echo other > ../x; mv ../x out'; hold --output-solution out a.pdb b.pdb; echo "status $?"
wait; cmp -s out ../fresh.sol && echo whole
)sh",
         kWhole},
        {"new_name_made_a_file", kChangedDuringTheWork + R"sh(
change 'echo other > out'; hold --output-solution out a.pdb b.pdb; echo "status $?"; wait
cmp -s out ../fresh.sol && echo whole
)sh",
         kWhole},
        {"fifo_left_as_it_is", kChangedDuringTheWork + R"sh(mkfifo out
(timeout 20 cat out > ../got &)
change 'true'; hold --output-solution out a.pdb b.pdb; echo "status $?"; wait
sleep 0.2; cmp -s ../got ../fresh.sol && echo 'the reader has the whole result'
)sh",
         "status 0\nthe reader has the whole result\n"},
        {"link_led_to_another_file", kChangedDuringTheWork + R"sh(echo old > t1; echo old > t2
ln -s t1 out; change 'ln -sfn t2 out'; hold --output-solution out a.pdb b.pdb; echo "status $?"
wait; cmp -s t2 ../fresh.sol && echo 't2 whole'; cat t1; readlink out
)sh",
         "status 0\nt2 whole\nold\nt2\n"},
    }),
    kirv_test::script_row_name);

// ---- What a container answers ------------------------------------------------

// kcmp refused by a filter of system calls (EPERM) or missing from the
// kernel (ENOSYS): two descriptors of one open file are told by its file
// status flags, so that 3>x 4>&3 and 2>&1 are still written in turn and
// 3>x 4>x still refused; where those cannot be set either, the run says
// that it cannot tell.
const std::string kNoKcmp = kUnderStrace + R"sh(
nk() { local error=$1; shift
  strace -f -qq -o /dev/null -e trace=kcmp -e inject=kcmp:error=$error "$R/Kirv" --nologo -d 1 "$@"; }
both() { cat ../fresh.sol ../fresh.pdb | cmp -s - x && echo 'x holds both, in turn'; }
)sh";

class WithoutKcmp : public testing::TestWithParam<ScriptCase> {};
TEST_P(WithoutKcmp, OneOpenFileIsToldFromTwo) { check(GetParam()); }
INSTANTIATE_TEST_SUITE_P(
    Rows, WithoutKcmp,
    testing::ValuesIn(std::vector<ScriptCase>{
        {"one_open_file_refused_kcmp", kNoKcmp + R"sh(
nk EPERM --output-solution /dev/fd/3 --output-pdb /dev/fd/4 a.pdb b.pdb 3> x 4>&3
echo "status $?"; both
)sh",
         "status 0\nx holds both, in turn\n"},
        {"one_open_file_no_kcmp", kNoKcmp + R"sh(
nk ENOSYS --output-solution /dev/fd/3 --output-pdb /dev/fd/4 a.pdb b.pdb 3> x 4>&3
echo "status $?"; both
)sh",
         "status 0\nx holds both, in turn\n"},
        {"standard_streams_into_one_file", kNoKcmp + R"sh(
nk EPERM --output-solution /dev/stdout --output-pdb /dev/stderr a.pdb b.pdb > x 2>&1
echo "status $?"; both
)sh",
         "status 0\nx holds both, in turn\n"},
        {"two_open_files", kNoKcmp + R"sh(
nk EPERM --output-solution /dev/fd/3 --output-pdb /dev/fd/4 a.pdb b.pdb 3> x 4> x
echo "status $?"; [ -s x ] || echo 'x is empty'
)sh",
         "ERROR: The output files /dev/fd/3 and /dev/fd/4 are one file: choose two different "
         "names!\nstatus 1\nx is empty\n"},
        {"one_appending_one_not", kNoKcmp + R"sh(
nk EPERM --output-solution /dev/fd/3 --output-pdb /dev/fd/4 a.pdb b.pdb 3> x 4>> x
echo "status $?"; [ -s x ] || echo 'x is empty'
)sh",
         "ERROR: The output files /dev/fd/3 and /dev/fd/4 are one file: choose two different "
         "names!\nstatus 1\nx is empty\n"},
        {"two_appending_files", kNoKcmp + R"sh(
nk EPERM --output-solution /dev/fd/3 --output-pdb /dev/fd/4 a.pdb b.pdb 3>> x 4>> x
echo "status $?"; both
)sh",
         "status 0\nx holds both, in turn\n"},
        // The flags cannot be set either (the first F_SETFL of the run
        // fails): neither one file nor two.
        {"nothing_tells", kNoKcmp + R"sh(
strace -qq -o ../trace -e trace=kcmp,fcntl -e inject=kcmp:error=EPERM "$R/Kirv" --nologo -d 1 \
  --output-solution /dev/fd/3 --output-pdb /dev/fd/4 a.pdb b.pdb 3> x 4>&3
n=$(grep '^fcntl(' ../trace | grep -n F_SETFL | head -1 | cut -d: -f1); rm x
strace -qq -o /dev/null -e trace=kcmp,fcntl -e inject=kcmp:error=EPERM \
  -e inject=fcntl:error=EPERM:when=$n "$R/Kirv" --nologo -d 1 \
  --output-solution /dev/fd/3 --output-pdb /dev/fd/4 a.pdb b.pdb 3> x 4>&3
echo "status $?"; [ -s x ] || echo 'x is empty'
)sh",
         "ERROR: Can not tell whether the output files /dev/fd/3 and /dev/fd/4 are one file: "
         "choose two different names!\nstatus 1\nx is empty\n"},
    }),
    kirv_test::script_row_name);

// Inside a user namespace, as a rootless container runs: another user's
// file shows an owner that the namespace does not map (65534), which no
// new file can be given nor told from another, so it is written where it
// is; the run's own files are replaced as anywhere. The output is u/r.sol,
// in a folder of root's.
const std::string kInNamespace = R"sh(
unshare --user --map-root-user true 2> /dev/null || { echo 'SKIP: no user namespace here'; exit 0; }
mkdir u
U() { local map=$1; shift; unshare --user $map "$R/Kirv" --nologo -d 1 "$@"; }
other_users_file() { echo old > u/r.sol; chown 1000:1000 u/r.sol; chmod $1 u/r.sol
  inode=$(stat -c %i u/r.sol); }
judge() { echo "status $?"; cmp -s u/r.sol ../fresh.sol && echo whole
  [ "$(stat -c %i u/r.sol)" = "$inode" ] && echo 'same inode'; stat -c '%u %g %a' u/r.sol; ls -A u; }
)sh";

class InUserNamespace : public testing::TestWithParam<ScriptCase> {};
TEST_P(InUserNamespace, OwnersItDoesNotMapAreKept) { check(GetParam()); }
INSTANTIATE_TEST_SUITE_P(
    Rows, InUserNamespace,
    testing::ValuesIn(std::vector<ScriptCase>{
        {"other_users_file_root_mapped", kInNamespace + R"sh(other_users_file 666
U --map-root-user --output-solution u/r.sol a.pdb b.pdb; judge
)sh",
         "status 0\nwhole\nsame inode\n1000 1000 666\nr.sol\n", true},
        {"other_users_file_nothing_mapped", kInNamespace + R"sh(other_users_file 666
U "" --output-solution u/r.sol a.pdb b.pdb; judge
)sh",
         "status 0\nwhole\nsame inode\n1000 1000 666\nr.sol\n", true},
        {"other_users_file_not_to_be_written", kInNamespace + R"sh(other_users_file 644
U --map-root-user --output-solution u/r.sol a.pdb b.pdb; judge
)sh",
         "ERROR: Can not open the file: u/r.sol\n\nstatus 1\nsame inode\n1000 1000 644\nr.sol\n",
         true},
        {"own_file_replaced", kInNamespace + R"sh(echo old > u/r.sol; chmod 640 u/r.sol
inode=$(stat -c %i u/r.sol)
U --map-root-user --output-solution u/r.sol a.pdb b.pdb; judge
)sh",
         "status 0\nwhole\n0 0 640\nr.sol\n", true},
        {"new_file", kInNamespace + R"sh(inode=none
U --map-root-user --output-solution u/r.sol a.pdb b.pdb; judge
)sh",
         "status 0\nwhole\n0 0 644\nr.sol\n", true},
    }),
    kirv_test::script_row_name);

// Each call that makes, renames or gives an identity to the new file
// refused with each error that means "not allowed here" for that call: the
// file is then written where it is (status 0, the whole result, the same
// inode, the second name sharing it). Any other error (EIO) fails the
// write and keeps the old file. The fchown rows replace another user's
// file, the others the run's own.
const std::string kEachRefusal = kUnderStrace + R"sh(
setup() { rm -f r.sol h.sol; echo old > r.sol; ln r.sol h.sol; [ "$owner" = root ] || chown 1000:1000 r.sol
  inode=$(stat -c %i r.sol); }
# refuse CALL PATTERN ERRORS: the call whose trace line matches PATTERN fails with each error in turn.
refuse() { local call=$1 pattern=$2; shift 2
  setup; strace -o ../trace -e trace=$call "$R/Kirv" --nologo -d 1 --output-solution r.sol a.pdb b.pdb
  local n=$(grep "^$call(" ../trace | grep -n -- "$pattern" | head -1 | cut -d: -f1)
  for error in "$@" EIO; do
    setup; strace -o /dev/null -e trace=$call -e inject=$call:error=$error:when=$n "$R/Kirv" \
      --nologo -d 1 --output-solution r.sol a.pdb b.pdb > /dev/null 2>&1; local status=$?
    if [ $status = 0 ] && cmp -s r.sol ../fresh.sol && cmp -s h.sol ../fresh.sol &&
       [ "$(stat -c %i r.sol)" = "$inode" ]; then echo "$error: written in place"
    elif [ $status = 1 ] && echo old | cmp -s - r.sol && echo old | cmp -s - h.sol &&
       [ "$(stat -c %i r.sol)" = "$inode" ]; then echo "$error: failed, old file kept"
    else echo "$error: status $status"; fi
  done
}
)sh";

class EachRefusal : public testing::TestWithParam<ScriptCase> {};
TEST_P(EachRefusal, OfItsOwnCallWritesInPlace) { check(GetParam()); }
INSTANTIATE_TEST_SUITE_P(
    Rows, EachRefusal,
    testing::ValuesIn(std::vector<ScriptCase>{
        {"openat_of_the_new_file", kEachRefusal + R"sh(owner=root
refuse openat O_CREAT EACCES EPERM EROFS EOVERFLOW
)sh",
         "EACCES: written in place\nEPERM: written in place\nEROFS: written in place\n"
         "EOVERFLOW: written in place\nEIO: failed, old file kept\n"},
        {"renameat_over_the_file", kEachRefusal + R"sh(owner=root
refuse renameat . EACCES EPERM EROFS EBUSY EXDEV
)sh",
         "EACCES: written in place\nEPERM: written in place\nEROFS: written in place\n"
         "EBUSY: written in place\nEXDEV: written in place\nEIO: failed, old file kept\n"},
        {"fchown_to_another_user", kEachRefusal + R"sh(owner=other
refuse fchown . EPERM EINVAL EROFS EACCES
)sh",
         "EPERM: written in place\nEINVAL: written in place\nEROFS: written in place\n"
         "EACCES: written in place\nEIO: failed, old file kept\n", true},
        // The namespace's map of owners, which tells whether an owner can
        // be given, cannot be read: neither way is chosen.
        {"map_of_owners_unread", kEachRefusal + R"sh(owner=root
refuse openat uid_map
)sh",
         "EIO: failed, old file kept\n"},
        {"fchmod_of_the_new_file", kEachRefusal + R"sh(owner=root
refuse fchmod . EPERM EROFS EACCES
)sh",
         "EPERM: written in place\nEROFS: written in place\nEACCES: written in place\n"
         "EIO: failed, old file kept\n"},
    }),
    kirv_test::script_row_name);

// ---- A look that does not settle -----------------------------------------------

// r.sol has a second name, h.sol, so a clean run replaces it. The writer's
// step-by-step look finds no entry (ENOENT) while the system's own lookup
// finds the file, look after look: after 8 such looks the output is
// refused, the old file kept; where the 8th look agrees, r.sol is replaced
// as in a clean run. Each look makes 5 newfstatat calls, the first at the
// entry.
const std::string kUnsettled = kUnderStrace + R"sh(
setup() { rm -f r.sol h.sol; echo old > r.sol; ln r.sol h.sol; }
setup; strace -o ../trace -e trace=newfstatat "$R/Kirv" --nologo -d 1 --output-solution r.sol a.pdb b.pdb
n=$(grep '^newfstatat(' ../trace | grep -n '"r.sol"' | sed -n 2p | cut -d: -f1)
# looks K: the writer's first K looks disagree.
looks() { setup; strace -o /dev/null -e inject=newfstatat:error=ENOENT:when=$n..$((n + 5 * ($1 - 1)))+5 \
  "$R/Kirv" --nologo -d 1 --output-solution r.sol a.pdb b.pdb; echo "status $?"
  cmp -s r.sol ../fresh.sol && echo 'r.sol whole'; echo old | cmp -s - r.sol && echo 'r.sol old'
  echo old | cmp -s - h.sol && echo 'h.sol old'; }
)sh";

class UnsettledLook : public testing::TestWithParam<ScriptCase> {};
TEST_P(UnsettledLook, IsRefused) { check(GetParam()); }
INSTANTIATE_TEST_SUITE_P(
    Rows, UnsettledLook,
    testing::ValuesIn(std::vector<ScriptCase>{
        {"eight_looks_disagree", kUnsettled + "looks 8\n",
         "ERROR: Can not open the file: r.sol\n\nstatus 1\nr.sol old\nh.sol old\n"},
        {"seven_looks_disagree", kUnsettled + "looks 7\n",
         "status 0\nr.sol whole\nh.sol old\n"},
    }),
    kirv_test::script_row_name);

}  // namespace
