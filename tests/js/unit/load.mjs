// Loads the page's plain scripts the way Node sees them (CommonJS exports).
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
export const F = require('../../../static/format.js');
export const R = require('../../../static/report.js');
export const C = require('../../../static/compliance.js');
