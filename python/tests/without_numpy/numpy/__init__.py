"""Stands in for NumPy in the test run without it: placed first on the path,
it makes `import numpy` fail as on a machine without NumPy."""

raise ImportError("NumPy is hidden from this test run")
