"""setup.py -- builds the compiled part of the Python module (rlload._rlload) with the project's
own CMake build, so that pip's setuptools backend installs what `make python` builds.

The CMake build goes to build-py/cmake (RLLOAD_CMAKE_BUILD_DIR names another, such as an
existing build folder, which is then only brought up to date); the engine is built into the
module, which so needs no librlload.so at run time.
"""
import os
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = os.path.dirname(os.path.abspath(__file__))


def project_version():
    """The project's one version: the VERSION of project() in CMakeLists.txt."""
    with open(os.path.join(ROOT, "CMakeLists.txt"), encoding="utf-8") as f:
        m = re.search(r"^project\(\s*rlload\s+VERSION\s+(\d+\.\d+\.\d+)\b", f.read(), re.M)
    if m is None:
        sys.exit("setup.py: no project(rlload VERSION MAJOR.MINOR.PATCH) in CMakeLists.txt")
    return m.group(1)


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build_dir = os.environ.get("RLLOAD_CMAKE_BUILD_DIR") or os.path.join(ROOT, "build-py", "cmake")
        cmake = os.environ.get("CMAKE", "cmake")
        if not os.path.exists(os.path.join(build_dir, "CMakeCache.txt")):
            # The interpreter that installs is the one the module is built for.
            subprocess.run([cmake, "-S", ROOT, "-B", build_dir, "-DCMAKE_BUILD_TYPE=Release",
                            "-DRLLOAD_TESTS=OFF", "-DRLLOAD_BENCH=OFF", "-DRLLOAD_PYTHON=ON",
                            "-DPython3_EXECUTABLE=" + sys.executable], check=True)
        subprocess.run([cmake, "--build", build_dir, "--target", "_rlload", "-j", str(os.cpu_count() or 2)],
                       check=True)
        built = os.path.join(build_dir, "python", "rlload", os.path.basename(self.get_ext_filename(ext.name)))
        if not os.path.exists(built):
            sys.exit(f"setup.py: {build_dir} holds no {os.path.basename(built)}: it was made for another "
                     "Python, or without the Python module (-DRLLOAD_PYTHON=ON)")
        dest = self.get_ext_fullpath(ext.name)
        os.makedirs(os.path.dirname(dest), exist_ok=True)
        shutil.copyfile(built, dest)


os.makedirs(os.path.join(ROOT, "build-py"), exist_ok=True)
setup(
    version=project_version(),
    ext_modules=[Extension("rlload._rlload", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    options={"build": {"build_base": os.path.join("build-py", "setuptools")},
             "egg_info": {"egg_base": "build-py"}},
)
