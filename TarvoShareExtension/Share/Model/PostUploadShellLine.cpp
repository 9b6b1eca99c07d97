/*
 * Turns a draft's post-upload recipe into the bash script the server runs after the upload, and
 * into the environment sent with it. parentFolder and extractPathFor derive the folder and
 * extraction path of the uploaded file. renderDeployCommand and renderPathTemplate fill the
 * "{file}", "{dir}", "{stem}" and "{extract}" tokens. resolvePostUploadWorkingDirectory picks the
 * folder to run in, and buildPostUploadShellLine puts the lines together in order. Paths that
 * reach the script pass through commandPathArgument and shellQuoted, so a leading "-" is never
 * read as an option; the functions keep no state.
 */
#include "TarvoShareExtension/Share/Model/PostUploadShellLine.h"

#include <vector>

#include "TarvoShareExtension/ArtifactRecognition/ArtifactPathPieces.h"
#include "TarvoShareExtension/Share/Model/RecipeText.h"
#include "platform/foundation/Text.h"

namespace tarvo::share {

namespace text = platform::text;

std::string commandPathArgument(std::string_view path) {
    // Only a leading '-' is changed: "-x/y" becomes "./-x/y", while "/srv/a", "a/b" and "" come
    // back as they are.
    if (!path.empty() && path.front() == '-') return "./" + std::string(path);
    return std::string(path);
}

std::string parentFolder(std::string_view path) {
    std::vector<std::string> pieces = artifactPathPieces(path);
    // With fewer than two pieces the file sits at the top level or the path is empty, so there is
    // no parent and "" means none to extractPathFor and buildPostUploadShellLine.
    if (pieces.size() < 2) return "";
    pieces.pop_back();
    return artifactJoinPieces(pieces);
}

std::string extractPathFor(std::string_view folder, std::string_view stem) {
    // A root file extracts beside itself: folder "" and stem "app" give "app", folder "srv" gives
    // "srv/app".
    if (folder.empty()) return std::string(stem);
    return std::string(folder) + "/" + std::string(stem);
}

std::string renderPathTemplate(std::string_view pathTemplate, std::string_view file, std::string_view dir,
                               std::string_view stem, std::string_view extract) {
    // The values go in unquoted because the result is a path and not shell text;
    // buildPostUploadShellLine quotes the finished working directory itself.
    std::string out = normalizeWorkingDirectoryPath(pathTemplate);
    out = text::replacingOccurrences(out, "{file}", file);
    out = text::replacingOccurrences(out, "{dir}", dir);
    out = text::replacingOccurrences(out, "{stem}", stem);
    out = text::replacingOccurrences(out, "{extract}", extract);
    // The template was trimmed above; what the tokens bring in is a folder as the server wrote
    // it (" lead"), blanks and all.
    return out;
}

std::string renderDeployCommand(std::string_view commandTemplate, std::string_view file, std::string_view dir,
                                std::string_view stem, std::string_view extract) {
    std::string out = normalizedCommand(commandTemplate);
    // An empty command stays empty, which buildPostUploadShellLine reads as "use the auto-resolve
    // block".
    if (out.empty()) return out;
    // Each value is quoted before it is inserted, so "bash {file}" gets a single argument even
    // when the path holds blanks; the stem is quoted but gets no "./" guard.
    out = text::replacingOccurrences(out, "{file}", shellQuoted(commandPathArgument(file)));
    out = text::replacingOccurrences(out, "{dir}", shellQuoted(commandPathArgument(dir)));
    out = text::replacingOccurrences(out, "{stem}", shellQuoted(stem));
    out = text::replacingOccurrences(out, "{extract}", shellQuoted(commandPathArgument(extract)));
    return out;
}

std::string resolvePostUploadWorkingDirectory(const Draft& draft, PostUploadAction action, std::string_view folder,
                                              std::string_view extractPath, std::string_view file,
                                              std::string_view stem) {
    // An empty custom path runs where a recipe without a folder of its own runs.
    const std::string custom = normalizeWorkingDirectoryPath(draft.deployCustomWorkingDirectory);
    PostUploadWorkingDirectory runFolder = draft.deployWorkingDirectory;
    // A custom choice with a blank path is treated as extractedFolder before effectiveRunFolder
    // decides, so it lands where an extracting recipe would run.
    if (runFolder == PostUploadWorkingDirectory::custom && custom.empty()) {
        runFolder = PostUploadWorkingDirectory::extractedFolder;
    }
    switch (effectiveRunFolder(action, runFolder)) {
        case PostUploadWorkingDirectory::uploadFolder: return std::string(folder);
        case PostUploadWorkingDirectory::extractedFolder: return std::string(extractPath);
        // For example, custom "{extract}/site" with folder "srv" and stem "app" renders as
        // "srv/app/site".
        case PostUploadWorkingDirectory::custom: return renderPathTemplate(custom, file, folder, stem, extractPath);
    }
    // Reached only for a value outside the three cases; the upload folder is then the answer.
    return std::string(folder);
}

const std::string& autoResolveShellBlock() {
    // The function recurses after cd into a lone subfolder, so it descends one level at a time
    // until it finds scripts, a fork or nothing; its call is the script's last line, so its status
    // is the script's exit status.
    static const std::string block =
        "_tarvo_run_single_shell_script_here() {\n"
        "  _candidates=$(find . -maxdepth 1 -type f -name '*.sh' | sort)\n"
        "  _count=$(printf '%s\\n' \"$_candidates\" | sed '/^$/d' | wc -l | tr -d ' ')\n"
        "  if [ \"$_count\" -eq 1 ]; then\n"
        "    _script=$(printf '%s\\n' \"$_candidates\" | sed -n '1p')\n"
        "    echo \"Tarvo auto-resolved shell script: $_script\"\n"
        "    if [ -x \"$_script\" ]; then\n"
        "      \"$_script\"\n"
        "    else\n"
        "      bash \"$_script\"\n"
        "    fi\n"
        "    return $?\n"
        "  fi\n"
        "  if [ \"$_count\" -gt 1 ]; then\n"
        "    echo 'Tarvo found multiple shell scripts. Choose one explicitly in the share sheet:'\n"
        "    printf '%s\\n' \"$_candidates\"\n"
        "    return 64\n"
        "  fi\n"
        "  _dirs=$(find . -mindepth 1 -maxdepth 1 -type d | sort)\n"
        "  _dir_count=$(printf '%s\\n' \"$_dirs\" | sed '/^$/d' | wc -l | tr -d ' ')\n"
        "  if [ \"$_dir_count\" -eq 1 ]; then\n"
        "    _dir=$(printf '%s\\n' \"$_dirs\" | sed -n '1p')\n"
        "    echo \"Tarvo found one nested folder: $_dir\"\n"
        "    cd -- \"$_dir\"\n"
        "    _tarvo_run_single_shell_script_here\n"
        "    return $?\n"
        "  fi\n"
        "  if [ \"$_dir_count\" -gt 1 ]; then\n"
        "    echo 'Tarvo found no shell script at this level and multiple folders. Choose the working folder "
        "explicitly:'\n"
        "    printf '%s\\n' \"$_dirs\"\n"
        "    return 64\n"
        "  fi\n"
        "  echo 'Tarvo found no shell script to run. Type a command or choose a detected script.'\n"
        "  return 64\n"
        "}\n"
        "_tarvo_run_single_shell_script_here";
    return block;
}

std::string buildPostUploadShellLine(PostUploadAction action, std::string_view remotePath, std::string_view folder,
                                     std::string_view extractPath, std::string_view workingDirectory,
                                     std::string_view command) {
    // Every path goes in as an argument that cannot read as an option: unzip's -d takes the
    // next word whatever it is, and "-x/y" would be its option.
    const std::string file = shellQuoted(commandPathArgument(remotePath));
    const std::string extract = shellQuoted(commandPathArgument(extractPath));
    // "set -e" comes first so that a failing rm, mkdir, unzip or cd stops the script before the
    // command runs.
    std::vector<std::string> lines = {
        "set -e",
        "echo 'Tarvo recipe started'",
        "echo 'artifact: ' " + file,
    };
    if (needsUnzip(action)) {
        // The extraction folder is wiped and recreated so files from an earlier extraction cannot
        // linger; unzip's -o overwrites without prompting.
        lines.push_back("rm -rf -- " + extract);
        lines.push_back("mkdir -p -- " + extract);
        lines.push_back("unzip -o -- " + file + " -d " + extract);
        lines.push_back("echo 'extracted: ' " + extract);
    }
    // A blank directory is none; any other is a path as the server has it (" lead/site").
    if (!text::trimmed(workingDirectory).empty()) {
        lines.push_back("cd -- " + shellQuoted(commandPathArgument(workingDirectory)));
    } else if (!folder.empty()) {
        lines.push_back("cd -- " + shellQuoted(commandPathArgument(folder)));
    }
    lines.push_back("echo 'working directory:'");
    lines.push_back("pwd");
    if (runsCommand(action)) {
        const std::string rendered = text::trimmed(command);
        // A blank command runs the auto-resolve block instead.
        lines.push_back(rendered.empty() ? autoResolveShellBlock() : rendered);
    }
    std::string out;
    for (const auto& line : lines) {
        if (!out.empty()) out += '\n';
        out += line;
    }
    return out;
}

std::map<std::string, std::string> postUploadEnvironment(const ServerProfile& server) {
    std::map<std::string, std::string> env;
    // Both variable names are set to the same trimmed value; an empty endpoint or model sets
    // neither of its keys.
    if (const std::string endpoint = text::trimmed(server.llmEndpointURLString); !endpoint.empty()) {
        env["TARVO_LLM_ENDPOINT"] = endpoint;
        env["OLLAMA_HOST"] = endpoint;
    }
    if (const std::string model = text::trimmed(server.llmModel); !model.empty()) {
        env["TARVO_LLM_MODEL"] = model;
        env["OLLAMA_MODEL"] = model;
    }
    return env;
}

}  // namespace tarvo::share
