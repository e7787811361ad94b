/* Kestrelview page: reading the decoded JSON and the host's replies without
 * trusting their shape.
 *
 * A field that is missing or of another type reads as the empty value of the
 * type the caller expects, so the views never stop on a file they did not
 * foresee. No DOM; the page loads this file first, Node with require(). */
(function (root) {
  'use strict';

  /** v when it is an array, else an empty one. */
  function list(v) {
    return Array.isArray(v) ? v : [];
  }
  /** v when it is a plain object (not an array), else an empty one. */
  function rec(v) {
    return v && typeof v === 'object' && !Array.isArray(v) ? v : {};
  }
  /** v when it is a string, else ''. */
  function text(v) {
    return typeof v === 'string' ? v : '';
  }
  /** True for anything but null, undefined and ''. */
  function present(v) {
    return v !== null && v !== undefined && v !== '';
  }
  /** The YYYY-MM-DD at the start of a date or time text; '' when it starts otherwise. */
  function datePart(iso) {
    const t = text(iso);
    return /^\d{4}-\d{2}-\d{2}/.test(t) ? t.slice(0, 10) : '';
  }

  /** The JSON body of a reply as an object; {} when it is none or not JSON. */
  async function readJSON(res) {
    try {
      const body = await res.json();
      return body && typeof body === 'object' ? body : {};
    } catch (e) {
      return {};
    }
  }

  const api = { list, rec, text, present, datePart, readJSON };
  root.KVValues = api;
  if (typeof module === 'object' && module.exports) module.exports = api;
})(typeof globalThis !== 'undefined' ? globalThis : this);
