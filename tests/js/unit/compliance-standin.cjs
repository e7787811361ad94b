// A small stand-in for the page's compliance views (badges, fines and the
// column sets of the rests and violations tables), enough for the printout
// tests to see which records reach which table.
'use strict';

const col = (h, key) => ({ h, cell: (r) => String(r[key] === undefined ? '' : r[key]) });
const withDriver = (isVu, cols) => (isVu ? [col('Водач', 'driver')] : []).concat(cols);

module.exports = {
  euBadge: (r) => (r && r.eu ? '<span class="badge">' + r.eu + '</span>' : '—'),
  fineCell: (r) => (r && r.fine_bgn ? String(r.fine_bgn) : '—'),
  fineSummaryHtml: () => '',
  restCols: (isVu) => withDriver(isVu, [{ h: 'Начало', cell: (r) => '<span data-rest="' + r.start + '"></span>' }]),
  breakCols: (isVu) => withDriver(isVu, [col('Начало на шофирането', 'start')]),
  violCols: (isVu) => withDriver(isVu, [{ h: 'Време', cell: (r) => '<span data-viol="' + r.time + '"></span>' }]),
  periodCols: (isVu) => withDriver(isVu, [col('Начало', 'start')]),
  weekCols: (isVu) => withDriver(isVu, [{ h: 'Седмица', cell: (r) => '<span data-week="' + r.week + '"></span>' }]),
};
