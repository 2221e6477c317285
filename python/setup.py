"""The package's version, read from the library's header: one version for
the C library and the Python package."""
import os
import re

from setuptools import setup

here = os.path.dirname(os.path.abspath(__file__))
header = os.path.join(here, "..", "include", "marvot_navigate.h")
with open(header) as text:
    parts = dict(re.findall(r"#define MARVOT_NAVIGATE_VERSION_(MAJOR|MINOR|PATCH) (\d+)", text.read()))
setup(version="{MAJOR}.{MINOR}.{PATCH}".format(**parts))
