"""Builds the package in a scratch folder: setuptools' build/ and egg-info
go there and are removed at the end, so that `pip install ./python`
leaves the source folder as it was. Everything else is in pyproject.toml."""
import atexit
import os
import shutil
import tempfile

from setuptools import setup

scratch = tempfile.mkdtemp(prefix="marvot-build-")
atexit.register(shutil.rmtree, scratch, True)
setup(options={"build": {"build_base": os.path.join(scratch, "build")},
               "egg_info": {"egg_base": scratch}})
