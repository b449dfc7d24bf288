"""Shared helpers of the generators in tools/ (Debian's python3 only)."""
